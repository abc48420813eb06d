// The one table of machine kinds, and the one reading of T720X_MACHINE by it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "machine/linux/linux_machine.h"
#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "posix/shown_text.h"

namespace machine {

namespace {

// The default machine is made from the built-in description on first use.
posix::Result<std::filesystem::path> default_description(const std::string&) {
    const std::filesystem::path folder = sim::default_machine_folder();
    const std::filesystem::path description = folder / sim::description_file_name;
    std::error_code ec;
    if (std::filesystem::exists(description, ec)) return description;
    // Made under the machine's lock: a second program making it at the
    // same moment finds it made, or in use.
    return sim::write_default_machine(folder);
}

// A machine folder stands for the description in it; a link, for the file
// it leads to. A path that is neither says why when it is opened.
posix::Result<std::filesystem::path> given_description(const std::string& operand) {
    return std::filesystem::path(operand);
}

template <posix::Result<std::filesystem::path> (*description)(const std::string&)>
posix::Result<std::unique_ptr<Machine>> open_simulated(const std::string& operand) {
    const auto path = description(operand);
    if (!path) return posix::failure(path.error());
    return sim::open_sim_machine(*path);
}

posix::Result<std::unique_ptr<Machine>> open_this_pc(const std::string&) { return linux_hw::open_this_pc(); }

posix::Result<std::unique_ptr<Machine>> open_dump(const std::string& file) {
    return linux_hw::open_dump_machine(file, std::cerr);
}

constexpr std::array kinds = {
    MachineKind{"", "", "",
                "the default simulated PC, in $XDG_STATE_HOME/t720x/ or ~/.local/state/t720x/",
                default_description, open_simulated<default_description>},
    MachineKind{"", "", "DESCRIPTION",
                "the simulated PC of a machine description (machine.json) or of its folder",
                given_description, open_simulated<given_description>},
    MachineKind{"linux", "", "", "this PC's PCI devices through libpci, ports and /dev/mem (needs root)", nullptr,
                open_this_pc},
    MachineKind{"linux", ":dump=", "FILE",
                "the configuration spaces of an lspci -x dump: writes change nothing, ports read all ones",
                nullptr, open_dump},
};

// Where one value is quoted back in a message: escaped, and cut when long.
constexpr std::size_t shown_choice = 100;

}  // namespace

std::span<const MachineKind> machine_kinds() { return kinds; }

std::string machine_kind_text(const MachineKind& kind) {
    return std::string(kind.name) + std::string(kind.follows) + std::string(kind.operand);
}

std::string machine_kinds_usage(bool simulated_only) {
    std::size_t width = 0;
    for (const MachineKind& k : kinds) width = std::max(width, std::max<std::size_t>(machine_kind_text(k).size(), 5));
    std::string out;
    for (const MachineKind& k : kinds) {
        if (simulated_only && k.description == nullptr) continue;
        std::string text = machine_kind_text(k);
        if (text.empty()) text = "unset";
        out += "  " + text + std::string(width - text.size() + 2, ' ') + std::string(k.help) + "\n";
    }
    return out;
}

posix::Result<ChosenMachine> choose_machine(const std::string& choice) {
    const auto unnamed = [](bool with_operand) {
        return std::find_if(kinds.begin(), kinds.end(), [&](const MachineKind& k) {
            return k.name.empty() && k.operand.empty() != with_operand;
        });
    };
    if (choice.empty()) return ChosenMachine{&*unnamed(false), {}};
    const std::string word = choice.substr(0, choice.find(':'));
    std::string forms;
    for (const MachineKind& k : kinds) {
        if (k.name.empty() || k.name != word) continue;
        if (k.operand.empty()) {
            if (choice == k.name) return ChosenMachine{&k, {}};
        } else {
            const std::string before = std::string(k.name) + std::string(k.follows);
            if (choice.size() > before.size() && choice.starts_with(before)) {
                return ChosenMachine{&k, choice.substr(before.size())};
            }
        }
        forms += (forms.empty() ? "" : ", or ") + machine_kind_text(k);
    }
    if (!forms.empty()) {
        return posix::failure("T720X_MACHINE=" + posix::shown_text(choice, shown_choice) + ": not a machine; use " +
                              forms);
    }
    return ChosenMachine{&*unnamed(true), choice};
}

posix::Result<std::unique_ptr<Machine>> open_machine() {
    const char* choice = std::getenv("T720X_MACHINE");
    return open_machine_from(choice != nullptr ? choice : "");
}

posix::Result<std::unique_ptr<Machine>> open_machine_from(const std::string& choice) {
    const auto chosen = choose_machine(choice);
    if (!chosen) return posix::failure(chosen.error());
    return chosen->kind->open(chosen->operand);
}

}  // namespace machine
