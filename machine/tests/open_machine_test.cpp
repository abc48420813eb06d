#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "machine/sim/tests/temp_folder.h"

namespace {

using machine::sim::testing::TempFolder;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(OpenMachine, DefaultMachineIsMadeOnFirstUseInTheStateFolder) {
    TempFolder temp;
    ScopedEnv state("XDG_STATE_HOME", temp.path().string());
    std::string error;
    auto m = machine::open_machine_from("", error);
    ASSERT_TRUE(m) << error;
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "t720x" / "machine.json"));
    machine::Regs r;
    r.eax = 0xB101;
    m->pci_bios(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.edx, machine::pci::signature);
}

TEST(OpenMachine, EnvironmentVariableNamesTheDescription) {
    TempFolder temp;
    const auto description = machine::sim::write_default_machine(temp.path() / "m");
    ScopedEnv var("T720X_MACHINE", description.string());
    std::string error;
    auto first = machine::open_machine(error);
    ASSERT_TRUE(first) << error;
    // The same machine is now locked for everybody else.
    EXPECT_FALSE(machine::open_machine(error));
    EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
}

TEST(OpenMachine, AFolderStandsForTheDescriptionInIt) {
    TempFolder temp;
    machine::sim::write_default_machine(temp.path());
    std::string error;
    EXPECT_TRUE(machine::open_machine_from(temp.path().string(), error)) << error;
}

TEST(OpenMachine, LinuxFormsAreNotBuiltYet) {
    for (const char* choice : {"linux", "linux:dump=/tmp/x"}) {
        std::string error;
        EXPECT_FALSE(machine::open_machine_from(choice, error));
        EXPECT_NE(error.find("not built yet"), std::string::npos) << error;
    }
}

TEST(OpenMachine, MissingDescriptionIsNamed) {
    TempFolder temp;
    std::string error;
    const auto path = (temp.path() / "nothing.json").string();
    EXPECT_FALSE(machine::open_machine_from(path, error));
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
}

}  // namespace
