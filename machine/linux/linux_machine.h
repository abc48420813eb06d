#pragma once
// Real hardware under Linux: "linux" for the devices of this PC,
// "linux:dump=FILE" for configuration spaces from an lspci -x dump.
#include <memory>
#include <string>

#include "machine/machine.h"
#include "posix/result.h"

namespace machine::linux_hw {

posix::Result<std::unique_ptr<machine::Machine>> open_linux_machine(const std::string& choice);

}  // namespace machine::linux_hw
