// The part table in the help of "Write to Device", held to the part
// catalogue: the help is written by hand, so a part added to the catalogue
// without its line of help, or a help line that tells a wrong size, fails
// here rather than misleading the user who picks a part by it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/core/device/nvram_parts.h"
#include "builder/help_categories.h"
#include "promkit_help_file.h"

namespace builder::testing {
namespace {

// "32K bytes", "128 bytes": a size as the help tells it.
std::string size_text(std::uint32_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + "K bytes" : std::to_string(bytes) + " bytes";
}

// What a part's line says first: its kind, its size, and a flash part's page.
std::string part_facts(const core::NvramDevice& d) {
    if (d.kind == core::nvram_flash) {
        return "flash, " + size_text(d.size) + ", in pages of " + std::to_string(d.page_size) + " bytes";
    }
    return "serial EEPROM, " + size_text(d.size);
}

struct HelpPartLine {
    std::string name;
    std::string facts;
};

// The lines after the table's heading up to the blank line that ends it,
// each split where the name's column of blanks ends.
std::vector<HelpPartLine> help_part_table(const kit::HelpFile& file) {
    const std::string heading = "The nvRAM parts, and how each is written:";
    std::vector<std::string> lines;
    for (const kit::HelpPage& page : category_pages(file, help::write_to_device)) {
        for (const std::string& line : page.lines) lines.push_back(shown_line(line));
    }
    std::vector<HelpPartLine> table;
    auto at = std::find(lines.begin(), lines.end(), heading);
    if (at == lines.end()) {
        ADD_FAILURE() << "no \"" << heading << "\" in the help of Write to Device";
        return table;
    }
    for (++at; at != lines.end() && at->empty(); ++at) {}
    for (; at != lines.end() && !at->empty(); ++at) {
        const std::string line = at->substr(at->find_first_not_of(' '));
        const std::size_t name_end = line.find("  ");
        if (name_end == std::string::npos) {
            table.push_back({line, ""});
            continue;
        }
        table.push_back({line.substr(0, name_end), line.substr(line.find_first_not_of(' ', name_end))});
    }
    return table;
}

TEST(NvramPartsHelp, TheHelpListsEveryPartInOrderWithItsKindAndSize) {
    if (!promkit_help_file) GTEST_SKIP() << "built without the help file";
    const auto file = open_promkit_help();
    ASSERT_TRUE(file);
    const std::vector<HelpPartLine> table = help_part_table(*file);
    ASSERT_EQ(table.size(), core::NvramDeviceTable.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const core::NvramDevice& d = core::NvramDeviceTable[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(table[i].name, d.name);
        const std::string facts = part_facts(d);
        // What a line says after its facts ("byte by byte") is free.
        EXPECT_TRUE(table[i].facts == facts || table[i].facts.rfind(facts + ", ", 0) == 0)
            << "\"" << table[i].facts << "\" where \"" << facts << "\" was expected";
    }
}

}  // namespace
}  // namespace builder::testing
