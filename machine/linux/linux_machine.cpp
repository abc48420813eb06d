#include "machine/linux/linux_machine.h"

namespace machine::linux_hw {

std::unique_ptr<machine::Machine> open_linux_machine(const std::string& spec, std::string& error) {
    error = "T720X_MACHINE=" + spec + ": the real-hardware machine is not built yet; unset T720X_MACHINE "
            "for the simulated PC";
    return nullptr;
}

}  // namespace machine::linux_hw
