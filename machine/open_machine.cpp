// The one place that picks a machine from what T720X_MACHINE says.
#include <cstdlib>
#include <stdexcept>

#include "machine/linux/linux_machine.h"
#include "machine/machine.h"
#include "machine/sim/sim_machine.h"

namespace machine {

std::unique_ptr<Machine> open_machine(std::string& error) {
    const char* choice = std::getenv("T720X_MACHINE");
    return open_machine_from(choice != nullptr ? choice : "", error);
}

std::unique_ptr<Machine> open_machine_from(const std::string& choice, std::string& error) {
    if (choice == "linux" || choice.rfind("linux:", 0) == 0) return linux_hw::open_linux_machine(choice, error);
    if (!choice.empty()) {
        // A machine folder stands for the description in it.
        std::error_code ec;
        if (std::filesystem::is_directory(choice, ec)) {
            return sim::open_sim_machine(std::filesystem::path(choice) / sim::description_file_name, error);
        }
        return sim::open_sim_machine(choice, error);
    }
    const std::filesystem::path folder = sim::default_machine_folder();
    std::filesystem::path description = folder / sim::description_file_name;
    std::error_code ec;
    if (!std::filesystem::exists(description, ec)) {
        try {
            description = sim::write_default_machine(folder);
        } catch (const std::runtime_error& e) {
            error = e.what();
            return nullptr;
        }
    }
    return sim::open_sim_machine(description, error);
}

}  // namespace machine
