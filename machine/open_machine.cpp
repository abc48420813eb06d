// The one place that picks a machine from what T720X_MACHINE says.
#include <cstdlib>
#include <filesystem>

#include "machine/linux/linux_machine.h"
#include "machine/machine.h"
#include "machine/sim/sim_machine.h"

namespace machine {

posix::Result<std::unique_ptr<Machine>> open_machine() {
    const char* choice = std::getenv("T720X_MACHINE");
    return open_machine_from(choice != nullptr ? choice : "");
}

posix::Result<std::unique_ptr<Machine>> open_machine_from(const std::string& choice) {
    if (choice == "linux" || choice.rfind("linux:", 0) == 0) return linux_hw::open_linux_machine(choice);
    // A machine folder stands for the description in it; a link, for the
    // file it leads to. A choice that is neither says why.
    if (!choice.empty()) return sim::open_sim_machine(choice);
    const std::filesystem::path folder = sim::default_machine_folder();
    const std::filesystem::path description = folder / sim::description_file_name;
    std::error_code ec;
    if (!std::filesystem::exists(description, ec)) {
        // Made under the machine's lock: a second program making it at the
        // same moment finds it made, or in use.
        if (auto written = sim::write_default_machine(folder); !written) return posix::failure(written.error());
    }
    return sim::open_sim_machine(description);
}

}  // namespace machine
