// The schema's rows against the reader, the writer and the format's
// documentation: a row that one of them leaves out is caught here.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>

#include "machine/sim/default_machine.h"
#include "machine/sim/description.h"
#include "machine/sim/description_schema.h"

namespace machine::sim {
namespace {

// Each plain row of `fields` set in turn to a value unlike the default
// machine's, written and read back: the value must come back, under the
// row's key.
template <typename Record, std::size_t N, typename Pick>
void each_row_comes_back(const Field<Record> (&fields)[N], Pick pick) {
    for (const Field<Record>& f : fields) {
        if (f.kind == FieldKind::special) continue;
        SCOPED_TRACE(f.json);
        MachineDescription d = default_description();
        Record& r = pick(d);
        std::uint64_t wanted = 0;
        std::set<std::uint32_t> wanted_list;
        switch (f.kind) {
        case FieldKind::flag: wanted = f.get(r) == 0 ? 1 : 0; break;
        // A power of two: an expansion ROM takes no other size.
        case FieldKind::number: wanted = std::bit_floor(f.max) != f.get(r) ? std::bit_floor(f.max) : 0; break;
        case FieldKind::numbers: wanted_list = {static_cast<std::uint32_t>(f.min), static_cast<std::uint32_t>(f.max)}; break;
        case FieldKind::choice:
            for (const Choice& c : f.choices) {
                if (c.value != f.get(r)) wanted = c.value;
            }
            break;
        case FieldKind::special: break;
        }
        if (f.kind == FieldKind::numbers) r.*f.list = wanted_list;
        else f.set(r, wanted);
        const std::string text = description_text(d);
        EXPECT_NE(text.find(std::string("\"") + f.json + "\": "), std::string::npos);
        auto back = parse_description(text);
        ASSERT_TRUE(back) << back.error();
        if (f.kind == FieldKind::numbers) EXPECT_EQ(pick(*back).*f.list, wanted_list);
        else EXPECT_EQ(f.get(pick(*back)), wanted);
    }
}

TEST(DescriptionSchema, EveryRowIsWrittenUnderItsKeyAndReadBack) {
    each_row_comes_back(description_fields, [](MachineDescription& d) -> MachineDescription& { return d; });
    each_row_comes_back(bios_fields, [](MachineDescription& d) -> BiosDescription& { return d.bios; });
    each_row_comes_back(location_fields, [](MachineDescription& d) -> PciLocation& { return d.generic.at(0).location; });
    each_row_comes_back(generic_fields, [](MachineDescription& d) -> GenericDescription& { return d.generic.at(0); });
    each_row_comes_back(board_fields, [](MachineDescription& d) -> BoardDescription& { return d.boards.at(0); });
    each_row_comes_back(board_fault_fields, [](MachineDescription& d) -> BoardFaults& { return d.boards.at(0).faults; });
}

TEST(DescriptionSchema, EveryBiosFaultInTheListIsWrittenAndReadBack) {
    for (const BiosFault& f : bios_faults) {
        SCOPED_TRACE(f.name);
        MachineDescription d = default_description();
        EXPECT_NE(d.bios.*(f.flag), f.on) << "off in the default machine";
        d.bios.*(f.flag) = f.on;
        const std::string text = description_text(d);
        EXPECT_EQ(text.find(std::string("\"") + f.name + "\"") != std::string::npos, f.listed);
        const auto back = parse_description(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->bios.*(f.flag), f.on);
    }
}

// The fault tables of the format's description say what each row's help
// says, so that the two cannot tell the user different things.
TEST(DescriptionSchema, TheFormatDescriptionNamesEveryFaultWithItsHelp) {
    std::ifstream in(std::string(T720X_SOURCE_DIR) + "/machine/sim/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    const std::string text = readme.str();
    for (const Field<BoardFaults>& f : board_fault_fields) {
        EXPECT_NE(text.find(std::string("| `") + f.json + "` | " + f.help), std::string::npos) << f.json;
    }
    for (const BiosFault& f : bios_faults) {
        const std::string entry = f.listed ? std::string("`\"") + f.name + "\"` (" + f.help + ")" : f.help;
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    }
}

}  // namespace
}  // namespace machine::sim
