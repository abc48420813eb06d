#include "machine/linux/linux_machine.h"

namespace machine::linux_hw {

posix::Result<std::unique_ptr<machine::Machine>> open_linux_machine(const std::string& choice) {
    return posix::failure("T720X_MACHINE=" + choice +
                          ": the real-hardware machine is not built yet; unset T720X_MACHINE for the simulated PC");
}

}  // namespace machine::linux_hw
