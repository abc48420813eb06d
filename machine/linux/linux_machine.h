#pragma once
// Real hardware under Linux: "linux" for the devices of this PC,
// "linux:dump=FILE" for configuration spaces from an lspci -x dump.
#include <memory>
#include <string>

#include "machine/machine.h"

namespace machine::linux_hw {

std::unique_ptr<machine::Machine> open_linux_machine(const std::string& choice, std::string& error);

}  // namespace machine::linux_hw
