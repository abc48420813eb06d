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
    if (!choice.empty()) {
        // A machine folder stands for the description in it.
        std::error_code ec;
        if (std::filesystem::is_directory(choice, ec)) {
            return sim::open_sim_machine(std::filesystem::path(choice) / sim::description_file_name);
        }
        return sim::open_sim_machine(choice);
    }
    const std::filesystem::path folder = sim::default_machine_folder();
    const std::filesystem::path description = folder / sim::description_file_name;
    std::error_code ec;
    if (!std::filesystem::exists(description, ec)) {
        if (auto written = sim::write_default_machine(folder); !written) return posix::failure(written.error());
    }
    return sim::open_sim_machine(description);
}

}  // namespace machine
