// Intel Hex as other tools know it: srec_cat and python3-intelhex read the
// files we write to the same bytes, and we read theirs, all with their
// default options (which give type 04 records past 64 KiB).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>

#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_save.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/tests/image_test_files.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {
namespace {

namespace fs = std::filesystem;

// Debian's Python packages belong to this interpreter.
constexpr const char* python = "/usr/bin/python3";

// Shell commands as templates, which run() completes. The quotes around %1 and %2 keep a path with
// blanks in it one argument.
struct Tool {
    const char* name;
    const char* hex_to_binary;  // %1 the input, %2 the output
    const char* binary_to_hex;
};

const Tool tools[] = {
    {"srec_cat", "srec_cat '%1' -Intel -o '%2' -Binary", "srec_cat '%1' -Binary -o '%2' -Intel"},
    {"python3-intelhex",
     "/usr/bin/python3 -c 'import sys; from intelhex import IntelHex; IntelHex(sys.argv[1]).tobinfile(sys.argv[2])' "
     "'%1' '%2'",
     "/usr/bin/python3 -c 'import sys; from intelhex import IntelHex; h = IntelHex(); h.loadbin(sys.argv[1]); "
     "h.write_hex_file(sys.argv[2])' '%1' '%2'"},
};

// Both tools must be there. The import is tried with the same interpreter the commands name, since
// another Python on the machine may have other packages.
bool tools_present() {
    return std::system("command -v srec_cat >/dev/null") == 0 &&
           std::system((std::string(python) + " -c 'import intelhex' 2>/dev/null").c_str()) == 0;
}

// Takes the command by value because it writes the paths into it. Each placeholder must occur in
// the template, or replace() throws, and only its first occurrence is filled in. A failed ASSERT
// returns from this function alone, so the calling test is marked as failed but goes on.
void run(std::string command, const fs::path& in, const fs::path& out) {
    command.replace(command.find("%1"), 2, in.string());
    command.replace(command.find("%2"), 2, out.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ImageFileInterop : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine without the tools
    // reports a failure, not a skipped test.
    void SetUp() override {
        ASSERT_TRUE(tools_present()) << "srec_cat or python3-intelhex is missing: run scripts/install-deps";
    }
    test_support::TempFolder folder;
};

TEST_F(ImageFileInterop, TheyReadWhatWeWrite) {
    // 128 bytes fit in plain 16-bit record addresses; 70000 pass 65536 and so need extended
    // address records; the last length is the limit itself.
    for (const std::size_t length : {std::size_t{128}, std::size_t{70000}, std::size_t{hex_content_limit}}) {
        const Bytes content = pattern(length, static_cast<std::uint32_t>(length));
        const fs::path ours = folder.path() / "OURS.HEX";
        ASSERT_TRUE(save_image_file(ours, ImageFormat::intel_hex, content));
        for (const Tool& tool : tools) {
            SCOPED_TRACE(std::string(tool.name) + ", " + std::to_string(length) + " bytes");
            const fs::path theirs = folder.path() / "THEIRS.BIN";
            run(tool.hex_to_binary, ours, theirs);
            // Comparing the whole file checks its length too: a byte too many or too few fails as
            // a wrong one does.
            EXPECT_EQ(bytes_of(read_file(theirs)), content);
        }
    }
}

TEST_F(ImageFileInterop, WeReadWhatTheyWrite) {
    for (const std::size_t length : {std::size_t{128}, std::size_t{70000}, std::size_t{0x10FFF0}}) {
        const Bytes content = pattern(length, static_cast<std::uint32_t>(length) + 7);
        const fs::path binary = folder.path() / "IN.BIN";
        write_file(binary, content);
        for (const Tool& tool : tools) {
            SCOPED_TRACE(std::string(tool.name) + ", " + std::to_string(length) + " bytes");
            const fs::path theirs = folder.path() / "THEIRS.HEX";
            run(tool.binary_to_hex, binary, theirs);
            // A record's own address reaches only 64 KiB, so longer files must hold a record of
            // count 02, address 0000 and type 04. This makes sure the load below really meets one.
            if (length > 0x10000) {
                EXPECT_NE(read_file(theirs).find(":02000004"), std::string::npos);
            }
            // The EEh filling is there so that zeros found after the load were put there by it,
            // not left from the start.
            Bytes block(0x110000, 0xEE);
            const auto loaded = load_image_file(theirs, block);
            ASSERT_TRUE(loaded) << loaded.error();
            EXPECT_EQ(loaded->format, ImageFormat::intel_hex);
            // The length is the end of the highest data record, so it equals the size of the
            // binary the tool was given.
            EXPECT_EQ(loaded->length, length);
            EXPECT_TRUE(std::equal(content.begin(), content.end(), block.begin()));
        }
    }
}

// Records longer than ours, as both tools write them when asked: every
// data byte of each record must land, not only the first few dozen.
TEST_F(ImageFileInterop, WeReadTheirLongRecordsByteForByte) {
    const Bytes content = pattern(70000, 96);
    const fs::path binary = folder.path() / "IN.BIN";
    write_file(binary, content);
    // 255 is the most a record's one count byte can say.
    for (const char* record_bytes : {"96", "128", "255"}) {
        const std::string size = record_bytes;
        const std::pair<const char*, std::string> writers[] = {
            {"srec_cat", "srec_cat '%1' -Binary -o '%2' -Intel -obs=" + size},
            {"python3-intelhex",
             "/usr/bin/python3 -c 'import sys; from intelhex import IntelHex; h = IntelHex(); h.loadbin(sys.argv[1]); "
             "h.write_hex_file(sys.argv[2], byte_count=" + size + ")' '%1' '%2'"},
        };
        for (const auto& [name, command] : writers) {
            SCOPED_TRACE(std::string(name) + ", records of " + size + " bytes");
            const fs::path theirs = folder.path() / "THEIRS.HEX";
            run(command, binary, theirs);
            // The file really holds records of that size.
            const std::string first_record = ":" + std::string(size == "96" ? "60" : size == "128" ? "80" : "FF");
            // Without this, a tool that ignored the size option would write short records and the
            // test would pass without trying long ones. The count is in hexadecimal: 96 is 60h,
            // 128 is 80h and 255 is FFh.
            ASSERT_NE(read_file(theirs).find(first_record), std::string::npos);
            Bytes block(0x110000, 0xEE);
            const auto loaded = load_image_file(theirs, block);
            ASSERT_TRUE(loaded) << loaded.error();
            EXPECT_EQ(loaded->format, ImageFormat::intel_hex);
            EXPECT_EQ(loaded->length, content.size());
            // The first iterator reaches the end only when all 70000 bytes agree; otherwise its
            // distance from the start is the offset of the first wrong byte.
            const auto wrong = std::mismatch(content.begin(), content.end(), block.begin());
            EXPECT_EQ(wrong.first, content.end()) << "first wrong byte at " << (wrong.first - content.begin());
            // The load must also clear what lies past the data, as the block held EEh there
            // before.
            EXPECT_TRUE(std::all_of(block.begin() + 70000, block.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

}  // namespace
}  // namespace builder::core::testing
