// The part catalogue: every name it answers to, and the simulated PC's
// parts held to it, so that the two tables, kept apart because the
// simulator models the parts on its own, can never disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "builder/core/device/nvram_parts.h"
#include "machine/sim/sim_machine.h"

namespace builder::core::testing {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(NvramParts, EveryPartAnswersToItsShortAndItsShownNameInAnyCase) {
    for (std::size_t i = 0; i < NvramDeviceTable.size(); ++i) {
        const NvramDevice& d = NvramDeviceTable[i];
        SCOPED_TRACE(d.name);
        for (const std::string& name : {std::string(d.short_name), std::string(d.name), lower(d.short_name),
                                        lower(d.name)}) {
            EXPECT_EQ(find_nvram_device(name), i) << name;
            EXPECT_EQ(nvram_device_index(name), i) << name;
        }
    }
    EXPECT_EQ(find_nvram_device("amtel at29c512"), nvram_device_index("AT29C512"));
}

TEST(NvramParts, OtherNamesAreNoPart) {
    for (const char* name : {"", "24C03", "AT29C", "AT29C2560", " AT29C256", "24C01 ", "Amtel", "Amtel 24C01",
                             "AT29C256\n"}) {
        EXPECT_FALSE(find_nvram_device(name)) << '"' << name << '"';
        EXPECT_THROW((void)nvram_device_index(name), std::invalid_argument) << '"' << name << '"';
    }
}

// A board in a machine description names its part as t720x does, and the
// simulated part is as large as the part the builder writes for: the
// transfer cuts a write to the catalogue's size and the simulator keeps a
// file of its own size. A part the builder knows and the simulator does
// not model yet is allowed; the other way round, or a size that differs,
// is a fault.
TEST(NvramParts, EverySimulatedPartIsACataloguePartOfTheSameSize) {
    const auto& simulated = machine::sim::nvram_part_names();
    ASSERT_FALSE(simulated.empty());
    for (const std::string& name : simulated) {
        SCOPED_TRACE(name);
        const auto row = find_nvram_device(name);
        ASSERT_TRUE(row) << "the builder cannot write for a part the simulator offers";
        const NvramDevice& d = NvramDeviceTable[*row];
        EXPECT_EQ(name, d.short_name) << "named as the builder's short name, in the same case";
        EXPECT_EQ(machine::sim::nvram_part_size(name), d.size);
    }
}

}  // namespace
}  // namespace builder::core::testing
