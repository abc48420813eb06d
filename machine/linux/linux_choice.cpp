// "linux" and "linux:dump=FILE": the one place that gives the live machine
// the processor's own port instructions.
#include <iostream>

#include "machine/linux/linux_machine.h"
#include "machine/linux/processor_ports.h"

namespace machine::linux_hw {

posix::Result<std::unique_ptr<machine::Machine>> open_linux_machine(const std::string& choice) {
    if (choice == "linux") {
        LiveOptions options;
        options.fixed_ports = std::make_unique<ProcessorPorts>();
        return open_live_machine(std::move(options));
    }
    const std::string dump_prefix = "linux:dump=";
    if (choice.rfind(dump_prefix, 0) == 0 && choice.size() > dump_prefix.size()) {
        return open_dump_machine(choice.substr(dump_prefix.size()), std::cerr);
    }
    return posix::failure("T720X_MACHINE=" + choice + ": not a machine; use linux, or linux:dump=FILE for an lspci -x dump");
}

}  // namespace machine::linux_hw
