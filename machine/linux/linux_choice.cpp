// The one place that gives the live machine the processor's own port
// instructions: only the programs link it.
#include "machine/linux/linux_machine.h"
#include "machine/linux/processor_ports.h"

namespace machine::linux_hw {

posix::Result<std::unique_ptr<machine::Machine>> open_this_pc() {
    LiveOptions options;
    options.fixed_ports = std::make_unique<ProcessorPorts>();
    return open_live_machine(std::move(options));
}

}  // namespace machine::linux_hw
