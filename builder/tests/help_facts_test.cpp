// What the help file says in numbers, against the tables and constants the
// program works with: the nvRAM parts, the read and read-back ranges, the
// size masks, the pin and ROM lists. A text that drifts from the code fails
// here rather than misleading a user.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "builder/core/device/nvram_transfer.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/files/rom_merge.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "builder/core/image/value_tables.h"
#include "builder/help_categories.h"
#include "promkit_help_file.h"

namespace builder::testing {
namespace {

using core::NvramDeviceTable;

class HelpFacts : public PromkitHelpFileTest {
protected:

    // Every line of a category, page after page, as the window shows them.
    std::vector<std::string> lines_of(int category) const {
        std::vector<std::string> lines;
        for (const kit::HelpPage& page : category_pages(*file, category)) {
            for (const std::string& line : page.lines) lines.push_back(shown_line(line));
        }
        return lines;
    }

    // The whole text of a category as one line of words, so that a phrase
    // is found wherever the text wraps it.
    std::string words_of(int category) const {
        std::string text;
        for (const std::string& line : lines_of(category)) text += line + ' ';
        return std::regex_replace(text, std::regex(R"(\s+)"), " ");
    }

    // The numbers a phrase of a category gives, in its capture groups; none
    // (with a failure) when the text has no such phrase.
    std::vector<std::uint32_t> numbers(int category, const std::string& phrase, int base = 10) const {
        std::smatch m;
        const std::string text = words_of(category);
        if (!std::regex_search(text, m, std::regex(phrase))) {
            ADD_FAILURE() << "category " << category << " does not say /" << phrase << "/";
            return {};
        }
        std::vector<std::uint32_t> found;
        for (std::size_t i = 1; i < m.size(); ++i) found.push_back(static_cast<std::uint32_t>(std::stoul(m[i], nullptr, base)));
        return found;
    }
};

const core::NvramDevice& part_named(const char* name) {
    for (const core::NvramDevice& part : NvramDeviceTable) {
        if (std::string(part.name) == name) return part;
    }
    ADD_FAILURE() << "no part " << name;
    return NvramDeviceTable.front();
}

std::uint32_t largest_eeprom() {
    std::uint32_t size = 0;
    for (const core::NvramDevice& part : NvramDeviceTable) {
        if (part.kind == core::nvram_eeprom) size = std::max(size, part.size);
    }
    return size;
}

std::string hex8(std::uint32_t value, const char* format = "%08X") {
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// The list of parts in "Write to Device" is the table the write menu is
// made from: the same parts in the same order, of the same kind and size,
// the flash parts with their page size.
TEST_F(HelpFacts, ThePartListIsTheTableOfParts) {
    const std::regex part_line(R"(^\s+(\S+(?: \S+)*?)\s{2,}(flash|serial EEPROM), (\d+)(K?) bytes(?:, in pages of (\d+) bytes)?)");
    std::vector<std::smatch> listed;
    const std::vector<std::string> lines = lines_of(help::write_to_device);
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, part_line)) listed.push_back(m);
    }
    ASSERT_EQ(listed.size(), NvramDeviceTable.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::smatch& m = listed[i];
        const core::NvramDevice& part = NvramDeviceTable[i];
        SCOPED_TRACE(part.name);
        EXPECT_EQ(m[1].str(), part.name);
        EXPECT_EQ(m[2].str() == "flash", part.kind == core::nvram_flash);
        EXPECT_EQ(std::stoul(m[3]) * (m[4].str() == "K" ? 1024 : 1), part.size);
        if (part.kind == core::nvram_flash) {
            ASSERT_TRUE(m[5].matched) << "a flash part without its page size";
            EXPECT_EQ(std::stoul(m[5]), part.page_size);
        }
    }
}

TEST_F(HelpFacts, SizesAndRangesAreThoseOfTheProgram) {
    const std::uint32_t k = 1024;
    const struct {
        int category;
        const char* phrase;
        std::vector<std::uint32_t> expected;
        int base = 10;
    } facts[] = {
        {help::write_to_device, R"(Only the first (\d+) bytes fit a 24C01)", {part_named("24C01").size}},
        {help::write_to_device, R"(so (\d+)K bytes take)", {largest_eeprom() / k}},
        {help::write_to_device, R"(a full (\d+)K or (\d+)K image)",
         {part_named("Amtel AT29C256").size / k, part_named("Amtel AT29C512").size / k}},
        // The read-back: the first bytes as a read takes them, the image
        // among them, then every other byte written.
        {help::write_to_device, R"(compares every byte written, the (\d+) configuration bytes first)",
         {core::config_image_size}},
        {help::write_to_device,
         R"(Every byte written is read back and compared: the first (\d+) bytes with the (\d+) configuration bytes among them, then the rest)",
         {core::nvram_read_length, core::config_image_size}},
        {help::expansion_rom_size, R"(A ROM of more than (\d+)K needs a flash part: the serial EEPROMs hold (\d+)K at most)",
         {largest_eeprom() / k, largest_eeprom() / k}},
        {help::load_from_device, R"(reads nvRAM bytes 0 to (\d+) )", {core::nvram_read_length - 1}},
        {help::load_from_device, R"(Anything beyond (\d+) bytes)", {core::nvram_read_length}},
        {help::load_memory_image, R"(the first (\d+) bytes of its nvRAM)", {core::nvram_read_length}},
        {help::load_memory_image, R"(nvRAM offsets ([0-9A-F]+)h to ([0-9A-F]+)h)",
         {core::config_image_nvram_offset, core::config_image_nvram_end - 1}, 16},
        {help::save_memory_image, R"(the (\d+) bytes PROMKIT starts with)", {core::initial_valid_length}},
        {help::load_file_picker, R"(where a file ends before ([0-9A-F]+)h, the bytes past its end are zero)",
         {core::config_image_nvram_end}, 16},
        {help::merge_with_file, R"(Image reaches past ([0-9A-F]+)h)", {core::hex_content_limit - 1}, 16},
        {help::memory_size, R"(([0-9A-F]{8}) for 4 bytes and ([0-9A-F]{8}) for 8 bytes)",
         {core::io_size_masks[0], core::io_size_masks[1]}, 16},
    };
    for (const auto& fact : facts) {
        SCOPED_TRACE(fact.phrase);
        EXPECT_EQ(numbers(fact.category, fact.phrase, fact.base), fact.expected);
    }
    // Nothing says that less than every byte written is checked.
    for (int category : help::all_help_categories) {
        EXPECT_FALSE(std::regex_search(words_of(category), std::regex(R"(only the [^.]* (compared|checked))", std::regex::icase)))
            << "category " << category;
    }
}

// The merge's own message is quoted as the user sees it.
TEST_F(HelpFacts, TheMergeMessagesAreQuotedWordForWord) {
    const std::string text = words_of(help::merge_with_file);
    for (std::string_view message : {core::message_rom_checksum_no_room, core::message_no_temporary_file,
                                     core::message_temporary_write_failed, core::message_backup_failed,
                                     core::message_rename_failed, core::message_merge_too_large_for_hex}) {
        EXPECT_NE(text.find("\"" + std::string(message) + "\""), std::string::npos) << message;
    }
}

// The masks in "Memory Size" are the size list's, and the one mask that is
// also the value of a disabled base address is said to read back so.
TEST_F(HelpFacts, SizeMasksAndTheNewMemoryRegionAreTheProgramsValues) {
    const std::string text = words_of(help::memory_size);
    const std::regex pair(R"((\d+)([KMG]?) bytes ([0-9A-F]{8}))");
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it, ++seen) {
        const std::smatch& m = *it;
        const int shift = m[2] == "K" ? 10 : m[2] == "M" ? 20 : m[2] == "G" ? 30 : 0;
        const std::uint64_t bytes = std::uint64_t{std::stoul(m[1])} << shift;
        SCOPED_TRACE(m[0].str());
        ASSERT_TRUE(std::has_single_bit(bytes) && bytes >= 16);
        const auto index = static_cast<std::size_t>(std::countr_zero(bytes) - 4);
        ASSERT_LT(index, core::mem_size_masks.size());
        EXPECT_EQ(m[3].str(), hex8(core::mem_size_masks[index]));
    }
    EXPECT_GE(seen, 8);

    // A new memory region: the largest size, no pass-through, anywhere, not
    // prefetchable. The editor stores exactly this for it.
    const std::uint32_t fresh = core::mem_size_masks.back() | core::width_codes[core::width_count - 1] << 30;
    ASSERT_EQ(core::base_address_type(1, fresh), core::BaseAddressType::disabled);
    const std::string value = hex8(fresh);
    EXPECT_NE(text.find("is " + value + ": it reads back as Disabled"), std::string::npos) << text;
    EXPECT_NE(words_of(help::base_address_type).find("that region is the value " + value + ", which is what a disabled base address holds"),
              std::string::npos);
}

TEST_F(HelpFacts, ThePinAndRomListsAreTheValueTables) {
    const std::regex pin(R"(^\s+(\d)\s+(None|INT[A-D]#))");
    int pins = 0;
    for (const std::string& line : lines_of(help::interrupt_pin)) {
        std::smatch m;
        if (!std::regex_search(line, m, pin)) continue;
        const auto n = std::stoul(m[1]);
        ASSERT_LT(n, static_cast<unsigned long>(core::int_pin_count));
        EXPECT_EQ(m[2].str(), core::int_pin_names[n]);
        ++pins;
    }
    EXPECT_EQ(pins, core::int_pin_count);

    const std::string rom = words_of(help::expansion_rom_size);
    for (int i = 0; i < core::rom_size_count; ++i) {
        // "ffffc001 16K bytes", "00000000 None - Disabled": the value, then
        // the name the list gives it, without its size in double words.
        std::string name = core::rom_size_names[static_cast<std::size_t>(i)];
        name = name.substr(0, name.find(" ("));
        EXPECT_NE(rom.find(hex8(core::rom_sizes[static_cast<std::size_t>(i)], "%08x") + " " + name), std::string::npos)
            << name;
    }
}

// Texts that once said what the program does not do.
TEST_F(HelpFacts, TheTextsSayWhatTheProgramDoes) {
    // A terminal sends Ctrl-Enter as Enter or not at all; the terminal
    // display reads Ctrl-J as it, and that is the key the texts name.
    for (int category : help::all_help_categories) {
        EXPECT_EQ(words_of(category).find("Ctrl-Enter"), std::string::npos) << "category " << category;
    }
    const struct {
        int category;
        const char* says;
        const char* says_not;
    } texts[] = {
        {help::other_config_form, "Ctrl-J, or Enter on the last field: accept", nullptr},
        {help::multi_function, "The functions may share one Interrupt Pin", "needs its own Interrupt Pin"},
        {help::merge_with_file, "Esc in the list merges nothing, and says so with \"Unable to open Intel Hex file for read\"",
         nullptr},
        {help::load_file_picker, nullptr, "shorter than 128 bytes gives zeros"},
        {help::rdfifo_bpclk, "A wrong answer costs data", "Y when the RDFIFO pin enables the BPCLK control"},
        {help::wrfifo_bpclk, "A wrong answer costs data", "Y when the WRFIFO pin enables the BPCLK control"},
    };
    for (const auto& t : texts) {
        const std::string text = words_of(t.category);
        SCOPED_TRACE("category " + std::to_string(t.category));
        if (t.says) {
            EXPECT_NE(text.find(t.says), std::string::npos) << t.says;
        }
        if (t.says_not) {
            EXPECT_EQ(text.find(t.says_not), std::string::npos) << t.says_not;
        }
    }
}

}  // namespace
}  // namespace builder::testing
