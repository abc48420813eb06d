/*
 * Opens machines as a program would, from a value handed over directly or from the environment,
 * and checks which machine or which error comes back. Tests that need files work in a temporary
 * folder, declared first so that it outlives the machines opened in it. Where the default machine
 * is wanted, the state folder is pointed there too, so a run doesn't touch the user's own machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "testing/scoped_env.h"
#include "testing/temp_folder.h"

namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;

TEST(OpenMachine, DefaultMachineIsMadeOnFirstUseInTheStateFolder) {
    TempFolder temp;
    ScopedEnv state("XDG_STATE_HOME", temp.path().string());
    auto m = machine::open_machine_from("");
    ASSERT_TRUE(m) << m.error();
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "t720x" / "machine.json"));
    machine::Regs r;
    // AH = B1h selects the PCI BIOS and AL = 01h its installation check, which shows that the new
    // machine answers calls.
    r.eax = 0xB101;
    (*m)->pci_bios(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.edx, machine::pci::signature);
}

TEST(OpenMachine, EnvironmentVariableNamesTheDescription) {
    TempFolder temp;
    const auto description = machine::sim::write_default_machine(temp.path() / "m");
    ASSERT_TRUE(description) << description.error();
    ScopedEnv var("T720X_MACHINE", description->string());
    // `first` must stay alive through the second open, since it is what holds the lock.
    auto first = machine::open_machine();
    ASSERT_TRUE(first) << first.error();
    // The same machine is now locked for everybody else.
    const auto second = machine::open_machine();
    EXPECT_FALSE(second);
    EXPECT_NE(second.error().find("in use by another program"), std::string::npos) << second.error();
}

TEST(OpenMachine, AFolderStandsForTheDescriptionInIt) {
    TempFolder temp;
    ASSERT_TRUE(machine::sim::write_default_machine(temp.path()));
    const auto m = machine::open_machine_from(temp.path().string());
    EXPECT_TRUE(m) << m.error();
}

TEST(OpenMachine, ADumpIsOpenedWithTheFreeMemoryOfTheDefaultMachine) {
    TempFolder temp;
    ScopedEnv state("XDG_STATE_HOME", temp.path().string());
    const auto dump = temp.path() / "pc.dump";
    // The bytes are configuration space from register 0, low byte first: 86 80 is vendor 8086h and
    // 37 12 is device 1237h, the IDs searched for below.
    std::ofstream(dump) << "00:00.0 Host bridge: Some maker\n"
                           "00: 86 80 37 12 06 00 00 00 02 00 00 06 00 00 00 00\n";
    const auto m = machine::open_machine_from("linux:dump=" + dump.string());
    ASSERT_TRUE(m) << m.error();
    machine::Regs r;
    r.eax = 0xB102;
    r.ecx = 0x1237;
    r.edx = 0x8086;
    (*m)->pci_bios(r);
    EXPECT_EQ(r.ah(), 0x00);
    // The default machine is made in the state folder set above, to have something to compare the
    // dump's free memory with.
    const auto simulated = machine::open_machine_from("");
    ASSERT_TRUE(simulated) << simulated.error();
    EXPECT_EQ((*m)->free_memory(), (*simulated)->free_memory());
}

TEST(OpenMachine, OtherLinuxFormsAreRefusedWithTheOnesThereAre) {
    // "linux:dump" without the equals sign is refused like the others, and the message repeats
    // each value exactly as given.
    for (const char* choice : {"linux:", "linux:dump=", "linux:sysfs=/sys", "linux:dump"}) {
        SCOPED_TRACE(choice);
        const auto m = machine::open_machine_from(choice);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), std::string("T720X_MACHINE=") + choice + ": not a machine; use linux, or linux:dump=FILE");
    }
}

TEST(OpenMachine, MissingDescriptionIsNamed) {
    TempFolder temp;
    const auto path = (temp.path() / "nothing.json").string();
    const auto m = machine::open_machine_from(path);
    EXPECT_FALSE(m);
    // rfind with position 0 can match just at the start, so this demands that the message begins
    // with the path.
    EXPECT_EQ(m.error().rfind(path, 0), 0u) << m.error();
}

}  // namespace
