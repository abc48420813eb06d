// t720x image: a file's image decoded, fields set with the forms' checks,
// new files, conversion against srec_cat, and the merge.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>

#include <nlohmann/json.hpp>

#include "builder/core/image/config_image.h"
#include "posix/seam.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {
namespace {

using builder::core::ConfigImage;
using builder::core::default_image;
using builder::core::image_bytes;

// Drives the tool through `run`, which gives back exit status and both output streams, and then
// compares those and the files left behind byte for byte. Most tests build a file in the fixture's
// folder, with a known image at 40h-7Fh, run one command on it and read the image back from the
// raw bytes. Two rules run through the cases: a refused value or file gives status 1 while a wrong
// command line gives status 2, and a command that fails leaves the files it was given as they
// were. The conversion tests also need an outside program or a replaced `write` call, and the last
// test needs no files at all.
class ImageCommands : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (temp_.path() / name).string(); }

    // An image file holding `image` at 40h after 40h bytes of pattern.
    std::string file_with(const std::string& name, const ConfigImage& image) {
        // 80h bytes end exactly where the image does, so a test that compares the first 40h bytes
        // and the image has covered the whole file.
        Bytes bytes = pattern(0x80);
        const auto b = image_bytes(image);
        std::copy(b.begin(), b.end(), bytes.begin() + 0x40);
        write_bytes(path(name), bytes);
        return path(name);
    }

    // Reads the bytes as they lie in the file, so it suits binary files of at least 80h bytes. An
    // Intel Hex file has to be converted to binary first, as the merge test does.
    ConfigImage image_in(const std::string& file) {
        const Bytes bytes = file_bytes(file);
        builder::core::ImageBytes b{};
        std::copy(bytes.begin() + 0x40, bytes.begin() + 0x80, b.begin());
        return builder::core::image_from_bytes(b);
    }

    // The test framework builds a new fixture for each test, so names such as board.bin can be
    // used again in another test without the two meeting.
    test_support::TempFolder temp_;
};

// The rest of the line that `image show` prints for a field, blanks between
// columns made single; nothing when the field is missing.
std::string shown(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start of the line. The blank
        // added to the name keeps a field from matching a longer name that begins with it.
        if (line.rfind(name + " ", 0) != 0) continue;
        EXPECT_EQ(line.back() == ' ', false) << "trailing blanks: \"" << line << "\"";
        std::string rest = line.substr(line.find_first_not_of(' ', name.size()));
        std::string squeezed;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // Drops a blank when another follows, so of "02   Network" only the last of the three
            // blanks is kept. The bound on `i + 2` leaves a pair of blanks at the very end as it
            // is, so it would still show up in a comparison.
            if (rest[i] == ' ' && i + 2 < rest.size() && rest[i + 1] == ' ') continue;
            squeezed += rest[i];
        }
        return squeezed;
    }
    return "(missing)";
}

TEST_F(ImageCommands, ShowDecodesTheFieldsWithTheTableNamesAsTextAndJson) {
    ASSERT_EQ(run({"image", "new", path("board.hex")}).status, 0);
    // The settings mix upper and lower case on purpose: `Y` and `y`, and a ROM size in small
    // letters. What is shown afterwards must be in one form whatever was typed.
    const ToolRun set = run({"image", "set", path("board.hex"), "base_class=02", "subclass=80", "interrupt_pin=3",
                             "expansion_rom=ffff8001", "bar1=memory:4K:below1mb:prefetch:16", "bar2=io:8:8",
                             "bus_master_by_add_on=Y", "multi_function=y", "latency_timer=F8"});
    ASSERT_EQ(set.status, 0) << set.err;

    const ToolRun text = run({"image", "show", path("board.hex")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), path("board.hex") + ": Intel Hex, 128 bytes");
    // The first word of each value is in the form that `image set` takes, so bar1 reads back as
    // the very text it was set with. For the ROM, the mask FFFF8000h stands for 8000h bytes, that
    // is 32K or 8K DWORDs; the 1 in its lowest bit does not count towards the size.
    const std::pair<const char*, const char*> lines[] = {
        {"vendor_id", "4B4C"},
        {"device_id", "7200"},
        {"base_class", "02 Network Controller"},
        {"subclass", "80 Other Network Controller"},
        {"latency_timer", "F8"},
        {"multi_function", "Y"},
        {"bist_capable", "N"},
        {"interrupt_line", "FF"},
        {"interrupt_pin", "3 INTC#"},
        {"expansion_rom", "FFFF8001 32K bytes (8K DWORDS)"},
        {"bus_master_by_add_on", "Y Bus Master Controlled by Add-on?"},
        {"rdfifo_enables_bpclk", "N RDFIFO pin as enable to BPCLK control?"},
        {"bar0", "io I/O 64 bytes"},
        {"bar1", "memory:4K:below1mb:prefetch:16 Memory 4 Kbytes, 16-bits, Below 1MB, Prefetchable"},
        {"bar2", "io:8:8 I/O 8 bytes, 8-bits"},
        {"bar3", "disabled Disabled"},
    };
    // A field that is not printed at all gives "(missing)" here, so it fails as a plain mismatch
    // with its name beside it.
    for (const auto& [name, rest] : lines) EXPECT_EQ(shown(text.out, name), rest) << name;

    const ToolRun json = run({"image", "show", "--json", path("board.hex")});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["format"], "intel_hex");
    EXPECT_EQ(j["length"], 128);
    const auto& image = j["image"];
    EXPECT_EQ(image["vendor_id"], "4B4C") << "IDs as hexadecimal text";
    EXPECT_EQ(image["device_id"], "7200");
    EXPECT_EQ(image["revision_id"], "00");
    EXPECT_EQ(image["base_class"], (nlohmann::json{{"value", 2}, {"name", "Network Controller"}}));
    EXPECT_EQ(image["subclass"]["name"], "Other Network Controller");
    EXPECT_EQ(image["interrupt_pin"]["name"], "INTC#");
    EXPECT_EQ(image["expansion_rom"]["value"], 0xFFFF8001u);
    EXPECT_EQ(image["multi_function"], true);
    EXPECT_EQ(image["bus_master_by_add_on"], true);
    EXPECT_EQ(image["rdfifo_enables_bpclk"], false);
    // Y clears a bit here instead of setting it: a new image has E0h, and handing bus mastering to
    // the add-on takes away 80h, which leaves 60h.
    EXPECT_EQ(image["options"], 0x60);
    // 4K gives the mask FFFFF000h. The top two bits hold the width, 10 for 16 bits, which makes
    // BFFFF000h; below 1 MB adds 2 and prefetch adds 8, hence the final Ah. bar2 follows the same
    // way: FFFFFFF8h with 01 on top for 8 bits is 7FFFFFF8h, and the 1 for I/O makes it 7FFFFFF9h.
    EXPECT_EQ(image["bar1"]["value"], 0xBFFFF00Au);
    EXPECT_EQ(image["bar1"]["size"], 4096);
    EXPECT_EQ(image["bar1"]["width"], "16-bits");
    EXPECT_EQ(image["bar1"]["below_1mb"], true);
    EXPECT_EQ(image["bar2"]["value"], 0x7FFFFFF9u);
    EXPECT_EQ(image["bar2"]["width"], "8-bits");
    EXPECT_EQ(image["bar0"]["type"], "io");
    EXPECT_EQ(image["bar0"]["size"], 64);
    EXPECT_EQ(image["bar4"]["type"], "disabled");
    // Two digits for each of the image's 64 bytes.
    EXPECT_EQ(image["bytes"].get<std::string>().size(), 128u);
    // Words are stored low byte first, so 4B4Ch reads 4c4b and 7200h reads 0072. The sixth byte is
    // the options value 60h checked above.
    EXPECT_EQ(image["bytes"].get<std::string>().substr(0, 12), "4c4b00720060");
}

// A file may hold values that `image set` would refuse, so the image is written straight to disk
// here. Showing it must still succeed, with the raw value kept where there is one and no name made
// up for it.
TEST_F(ImageCommands, ValuesInNoTableAreShownAsSuch) {
    ConfigImage image = default_image;
    image.base_class = 0x07;
    image.subclass = 0x05;
    image.interrupt_pin = 7;
    image.expansion_rom = 0x12345678;
    // Bit 8 is clear while bits 4 to 7 and those from 9 up to 29 are set. A size of a power of two
    // needs an unbroken run, such as 3FFFFFF0h for 16 bytes or 3FFFFE00h for 512. The top two bits
    // are 00, so the width is shown as "Disable".
    image.base_address[1] = 0x3FFFFEF0;  // a memory size mask with a hole
    const std::string file = file_with("odd.bin", image);
    const ToolRun text = run({"image", "show", file});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(shown(text.out, "base_class"), "07 (in no table)");
    EXPECT_EQ(shown(text.out, "subclass"), "05 (in no table)");
    EXPECT_EQ(shown(text.out, "interrupt_pin"), "7 (in no table)");
    EXPECT_EQ(shown(text.out, "expansion_rom"), "12345678 (in no table)");
    EXPECT_EQ(shown(text.out, "bar1"), "memory:? Memory size in no table, Disable, Anywhere");
    const auto j = nlohmann::json::parse(run({"image", "show", "--json", file}).out)["image"];
    // In JSON an unknown name or size is null and not the text "(in no table)", so a program
    // reading it need not compare words.
    EXPECT_TRUE(j["base_class"]["name"].is_null());
    EXPECT_TRUE(j["bar1"]["size"].is_null());
    // Setting one field leaves the others as they are, though the form,
    // accepted, would put the table's first entries in their place.
    ASSERT_EQ(run({"image", "set", file, "device_id=1234", "prog_if=05"}).status, 0);
    ConfigImage expected = image;
    expected.device_id = 0x1234;
    expected.prog_if = 0x05;
    // Compares the whole image, so the odd class, pin, ROM size and bar1 must all have come
    // through the two unrelated settings.
    EXPECT_EQ(image_bytes(image_in(file)), image_bytes(expected));
}

TEST_F(ImageCommands, SetRefusesWhatTheFormsRefuseAndTouchesNothing) {
    ConfigImage image = default_image;
    // The class is fixed at 00 because sub-class codes are judged against the class: 80h is
    // refused here but accepted under class 02 in the first test.
    image.base_class = 0x00;
    const std::string file = file_with("board.bin", image);
    const Bytes before = file_bytes(file);
    // Each message only has to occur somewhere in the error output. Sizes given as raw masks pass
    // through the same checks as named ones: 3FFFFFF8h would be 8 bytes of memory, with a 1 in the
    // prefetch bit, and 3FFFFF80h is 128 bytes, which bar0 does not allow.
    const struct {
        const char* setting;
        const char* message;
    } cases[] = {
        {"vendor_id=FFFF", "vendor_id: 0xffff is an invalid VENDOR ID"},
        {"vendor_id=ffff", "vendor_id: 0xffff is an invalid VENDOR ID"},
        {"latency_timer=0C", "latency_timer: Latency Timer must be a multiple of 8"},
        {"base_class=07", "base_class: Invalid Base Class Code"},
        {"subclass=80", "subclass: Invalid Sub-Class Code"},  // base class 00 has no 80h
        {"interrupt_pin=5", "interrupt_pin: Invalid Interrupt Pin"},
        {"interrupt_pin=-1", "interrupt_pin: Invalid Interrupt Pin"},
        {"expansion_rom=FFFFF800", "expansion_rom: Invalid Expansion ROM Size"},
        {"multi_function=X", "multi_function: Press Y for Yes, or N for No"},
        {"bar1=memory:24", "bar1: Invalid Memory Base Address"},
        {"bar1=memory:2G", "bar1: Invalid Memory Base Address"},
        {"bar1=io:2", "bar1: Invalid I/O Base Address"},
        {"bar1=memory:4K:24", "bar1: Invalid Pass Through Width"},
        {"bar1=memory", "bar1: a size is needed, as in memory:4K"},
        {"bar1=io:16:below1mb", "bar1: \"below1mb\" is no setting of io base addresses"},
        {"bar0=disabled", "bar0: bar0 holds the operation registers and cannot be disabled"},
        {"bar0=memory:128", "bar0: bar0 holds the operation registers and is always 64 bytes"},
        {"bar0=io:64:32", "bar0: bar0 has no pass-through width"},
        {"device_id=12345", "device_id: more than 4 hexadecimal digits"},
        {"vendor_id=12", "vendor_id: fewer than 4 hexadecimal digits"},  // as the form's mask
        {"interrupt_pin=+", "interrupt_pin: Invalid Interrupt Pin"},      // holds no pin
        {"bar1=memory:0x3FFFFFF8", "bar1: Invalid Memory Base Address"},
        {"bar0=memory:0x3FFFFF80", "bar0: bar0 holds the operation registers and is always 64 bytes"},
        {"revision_id=G1", "revision_id: Not a hexadecimal value"},
        {"prog_if=", "prog_if: no value"},
        {"colour=7", "no field \"colour\""},
        {"vendor_id", "\"vendor_id\" is not NAME=VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // A good setting beside the bad one must not go in either.
        const ToolRun r = run({"image", "set", file, "min_grant=12", c.setting});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_bytes(file), before);
        // The absent backup shows that the replacing of the file was never begun, which equal
        // contents alone would not prove.
        EXPECT_FALSE(std::filesystem::exists(path("board.BAK")));
    }
    // A single digit would be too short for a vendor ID in any case; the error must still speak of
    // the repeated name.
    EXPECT_EQ(run({"image", "set", file, "vendor_id=1", "vendor_id=2"}).err.find("given twice") != std::string::npos,
              true);
}

TEST_F(ImageCommands, SetStoresAsTheFormsStoreInTheFilesOwnFormat) {
    ConfigImage image = default_image;
    image.base_class = 0x06;
    image.subclass = 0x04;
    image.header_type = 0x05;  // bits the form keeps
    const std::string file = file_with("board.bin", image);
    const Bytes before = file_bytes(file);
    // Each case names only what differs from `image`; the comparison then covers all other fields
    // too. Two of the settings, bar2=disabled and a ROM size of zero, appear in no `expected`
    // because the default image already holds those values. In the fourth case the sub-class
    // stands before the class and must still win over the reset to the first sub-class.
    const struct {
        std::vector<std::string> settings;
        // Changes a copy of the starting image into the one the file must hold. For example, Y for
        // multi_function sets bit 7 and keeps the rest, so 05h becomes 85h; Y for
        // wrfifo_enables_bpclk clears 20h, so E0h becomes C0h.
        std::function<void(ConfigImage&)> expected;
    } cases[] = {
        {{"device_id=FFFF", "vendor_id=0x1234"}, [](ConfigImage& i) { i.device_id = 0xFFFF, i.vendor_id = 0x1234; }},
        // Another class starts from its first sub-class; the same one keeps it.
        {{"base_class=02"}, [](ConfigImage& i) { i.base_class = 0x02, i.subclass = 0x00; }},
        {{"base_class=06"}, [](ConfigImage&) {}},
        {{"subclass=80", "base_class=01"}, [](ConfigImage& i) { i.base_class = 0x01, i.subclass = 0x80; }},
        {{"multi_function=yes", "bist_capable=Y"}, [](ConfigImage& i) { i.header_type = 0x85, i.bist = 0x80; }},
        {{"wrfifo_enables_bpclk=Y", "rdfifo_enables_bpclk=n"}, [](ConfigImage& i) { i.options = 0xC0; }},
        {{"bar0=memory:below1mb"}, [](ConfigImage& i) { i.base_address[0] = 0x4B4CFFC2; }},
        {{"bar0=memory:64"}, [](ConfigImage& i) { i.base_address[0] = 0x4B4CFFC0; }},
        {{"bar3=memory:1M:32", "bar4=io:4"},
         [](ConfigImage& i) { i.base_address[3] = 0xFFF00000, i.base_address[4] = 0x3FFFFFFD; }},
        {{"bar1=io:1K:16", "bar2=disabled"}, [](ConfigImage& i) { i.base_address[1] = 0xBFFFFC01; }},
        // The size mask as the form takes it.
        {{"bar2=memory:0x3fffffe0:16", "bar0=io:0x3FFFFFC0"},
         [](ConfigImage& i) { i.base_address[2] = 0xBFFFFFE0, i.base_address[0] = 0x4B4CFFC1; }},
        {{"interrupt_pin=0", "expansion_rom=00000000"}, [](ConfigImage& i) { i.interrupt_pin = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.front());
        // Starts every case from the same file; without this the settings of one case would pile
        // up on those of the one before.
        write_bytes(file, before);
        std::vector<std::string> args = {"image", "set", file};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The message is compared whole, so a change to its wording must be made here as well. It
        // is the same even for base_class=06, which changes no byte of the image: the file is
        // replaced and a backup kept all the same.
        EXPECT_EQ(r.out, file + ": image set (binary, 128 bytes); the previous file is now " + path("board.BAK") + "\n");
        ConfigImage expected = image;
        c.expected(expected);
        EXPECT_EQ(image_bytes(image_in(file)), image_bytes(expected));
        const Bytes after = file_bytes(file);
        ASSERT_EQ(after.size(), 128u);
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x40, after.begin())) << "only the image changes";
        EXPECT_EQ(file_bytes(path("board.BAK")), before);
    }
}

TEST_F(ImageCommands, TheBackupNamedIsTheOneThatWasMade) {
    // Through a symbolic link the file replaced, and so its backup, is the
    // one the link points to; a backup that cannot be made is not claimed.
    const struct {
        // The file is given by its bare name, third in the list, and gets the folder put before it
        // in the loop.
        std::vector<std::string> args;
        const char* backup;  // where the old file must be; nullptr: nowhere
        const char* says;
    } cases[] = {
        {{"image", "set", "link.bin", "device_id=1234"}, "real.BAK", "the previous file is now "},
        {{"image", "merge", "link.bin", "--default-image"}, "real.BAK", "the previous file is now "},
        {{"image", "set", "real.bin", "device_id=1234"}, nullptr, "the previous file could not be kept as "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        // real.BAK may be a file or, in the last case, a folder, so plain removal by kind would
        // not do. On the link this removes the link itself and not what it points to.
        for (const char* name : {"real.bin", "real.BAK", "link.bin"}) std::filesystem::remove_all(path(name));
        ConfigImage image = default_image;
        // An ID that is neither the default 7200h nor the 1234h being set, so both commands really
        // change the file and the last check of the loop has something to find.
        image.device_id = 0x7299;
        const Bytes before = file_bytes(file_with("real.bin", image));
        // The target is a bare name, which the system looks up in the folder the link lies in, not
        // in the one the test runs from.
        std::filesystem::create_symlink("real.bin", path("link.bin"));
        // A folder that already has the backup's name keeps the old file from being moved there.
        // The command still succeeds, but has to say that nothing was kept.
        if (c.backup == nullptr) std::filesystem::create_directory(path("real.BAK"));
        std::vector<std::string> args = c.args;
        args[2] = path(args[2]);
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("; ") + c.says + path("real.BAK")), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(path("link.BAK")));
        // The link must survive: replacing the file under the link's own name would leave an
        // ordinary file here and the old contents in real.bin.
        EXPECT_TRUE(std::filesystem::is_symlink(path("link.bin")));
        if (c.backup != nullptr) {
            EXPECT_EQ(file_bytes(path(c.backup)), before);
        }
        EXPECT_NE(file_bytes(path("real.bin")), before);
    }
}

// Ten bytes end well before 40h, and the file must grow to 80h. The size is asserted before the
// image is read, as reading it needs all 80h bytes. `image merge` differs here: it refuses a file
// this short as the source of an image.
TEST_F(ImageCommands, SetOnAFileTooShortForTheImageGrowsItToHoldTheImage) {
    write_bytes(path("short.bin"), pattern(10));
    const ToolRun r = run({"image", "set", path("short.bin"), "vendor_id=1234"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = file_bytes(path("short.bin"));
    ASSERT_EQ(after.size(), 128u);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 10, pattern(10).begin()));
    EXPECT_EQ(image_in(path("short.bin")).vendor_id, 0x1234);
}

TEST_F(ImageCommands, NewWritesTheDefaultImageInTheFormatOfItsName) {
    // An Intel Hex file starts with the colon of its first record and a new binary file with a
    // zero byte, so the first byte tells the formats apart. The ending counts in capitals too, and
    // .img says nothing of the format, so that case names it.
    for (const auto& [name, format, first] : {std::tuple{"a.hex", "", ':'}, {"b.BIN", "", '\0'}, {"c.img", "hex", ':'}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"image", "new", path(name)};
        if (*format) args.insert(args.end(), {"--format", format});
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(static_cast<char>(file_bytes(path(name)).at(0)), first);
        const ToolRun shown_json = run({"image", "show", "--json", path(name)});
        const auto j = nlohmann::json::parse(shown_json.out);
        EXPECT_EQ(j["length"], 128);
        EXPECT_EQ(j["image"]["vendor_id"], "4B4C");
        EXPECT_EQ(j["image"]["options"], 0xE0);
    }
    // With neither a known ending nor `--format` there is no format to choose, and the command
    // must stop before it creates the file.
    const ToolRun unnamed = run({"image", "new", path("plain")});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.err.find("--format"), std::string::npos) << unnamed.err;
    EXPECT_FALSE(std::filesystem::exists(path("plain")));
}

// Zero comes back only if the shell finds the program and it ends well; what it prints is thrown
// away.
bool have_srec_cat() { return std::system("srec_cat -version >/dev/null 2>&1") == 0; }

// The command passes through the shell as it stands, without quotes, so the paths joined into it
// must hold no blanks. Zero means success.
int shell(const std::string& command) { return std::system(command.c_str()); }

TEST_F(ImageCommands, ConvertRoundTripsAgreeWithSrecCat) {
    // The tool's reader and writer could share a mistake and still agree with each other, so each
    // direction is held against another program. Where that is not installed the test is skipped,
    // not passed.
    if (!have_srec_cat()) GTEST_SKIP() << "srec_cat is not installed";
    // Past 64 KiB, so that extended address records are needed both ways;
    // and large enough for the binary file to be mapped rather than read.
    for (const std::size_t size : {std::size_t{128}, std::size_t{70000}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const Bytes original = pattern(size, 7);
        write_bytes(path("a.bin"), original);
        const ToolRun to_hex = run({"image", "convert", path("a.bin"), path("a.hex")});
        ASSERT_EQ(to_hex.status, 0) << to_hex.err;
        ASSERT_EQ(shell("srec_cat " + path("a.hex") + " -intel -o " + path("s.bin") + " -binary"), 0);
        EXPECT_EQ(file_bytes(path("s.bin")), original) << "srec_cat reads our Intel Hex";

        ASSERT_EQ(shell("srec_cat " + path("a.bin") + " -binary -o " + path("s.hex") + " -intel"), 0);
        const ToolRun to_bin = run({"image", "convert", path("s.hex"), path("b.bin")});
        ASSERT_EQ(to_bin.status, 0) << to_bin.err;
        EXPECT_EQ(file_bytes(path("b.bin")), original) << "we read srec_cat's Intel Hex";
        std::filesystem::remove(path("a.hex"));
    }
}

// Another program shortening or rewriting the file while it is converted
// (a large binary file is mapped, any other read): the conversion fails,
// the old file keeps its name and nothing else is left behind.
const char* changing_file = nullptr;
// Picks the change: true cuts the file to 4096 bytes, false rewrites one byte and leaves the size
// alone.
bool cut_short = false;
// Takes the place of the `write` call. The first write after `changing_file` is set changes that
// file, and every write is then passed on to the real call. The change thus falls in the middle of
// the conversion each time, without a second process or any waiting.
ssize_t change_then_write(int fd, const void* data, std::size_t size) {
    if (changing_file != nullptr) {
        if (cut_short) {
            // 4096 is less than both sizes used, 20000 and 300000, so this always shortens the
            // file. If the change cannot be made the whole program is stopped, since the
            // conversion would otherwise run on undisturbed.
            if (::truncate(changing_file, 4096) != 0) std::abort();
        } else {
            const int writer = ::open(changing_file, O_WRONLY | O_CLOEXEC);
            // A write within the clock's tick may leave the file's times as
            // they were: a time of its own makes the change plain.
            const struct timespec times[2] = {{1, 0}, {1, 0}};
            // One byte written over the first keeps the size as it was, so the size cannot give
            // this change away.
            if (writer < 0 || ::pwrite(writer, "0", 1, 0) != 1 || ::futimens(writer, times) != 0) std::abort();
            ::close(writer);
        }
        // Cleared so that later writes of the same conversion, and of later tests, do not change
        // anything again.
        changing_file = nullptr;
    }
    return ::write(fd, data, size);
}

TEST_F(ImageCommands, ConvertFailsWhenItsFileChangesUnderIt) {
    struct Case {
        const char* in;
        std::size_t size;
        bool cut;
        const char* says;
    };
    // The same cut is reported in different words for the large and the small binary file, as the
    // two are read in different ways. The rewrite has one message for both, and for Intel Hex.
    for (const Case& c : {Case{"big.bin", 300000, true, "was cut short while it was read"},
                          Case{"big.bin", 300000, false, "was written to while it was read"},
                          Case{"small.bin", 20000, true, "changed its size while it was read"},
                          Case{"small.bin", 20000, false, "was written to while it was read"},
                          Case{"text.hex", 20000, false, "was written to while it was read"}}) {
        SCOPED_TRACE(std::string(c.in) + ", " + c.says);
        const std::string in = path(c.in), out = path(std::string(c.in) == "text.hex" ? "out.bin" : "out.hex");
        // The Intel Hex input is made by the tool itself, before the replaced `write` is in place.
        // text.bin has to go again, because the folder is later compared name by name.
        if (std::string(c.in) == "text.hex") {
            write_bytes(path("text.bin"), pattern(c.size, 9));
            ASSERT_EQ(run({"image", "convert", path("text.bin"), in}).status, 0);
            std::filesystem::remove(path("text.bin"));
        } else {
            write_bytes(in, pattern(c.size, 9));
        }
        // The output exists beforehand, so the test can tell an untouched old file from one that
        // was cut or half written.
        write_bytes(out, {'o', 'l', 'd'});
        // Only the pointer is kept, so `in` must live until the conversion is over; it does, to
        // the end of the loop body.
        changing_file = in.c_str();
        cut_short = c.cut;
        // Starts from the calls now in use and replaces one of them, so the others behave as
        // usual.
        posix::Seam changing = posix::seam();
        changing.write = change_then_write;
        ToolRun converted;
        {
            const posix::ScopedSeam scoped(changing);
            converted = run({"image", "convert", in, out});
        }
        EXPECT_EQ(converted.status, 1);
        // The output file is named first, as the one that could not be saved, and the input after
        // it, with the reason.
        EXPECT_EQ(converted.err, "t720x: " + out + ": Unable to save " +
                                     (out.ends_with(".hex") ? "Intel Hex" : "Binary") + " File: " + in + " " + c.says +
                                     "\n");
        EXPECT_EQ(file_bytes(out), (Bytes{'o', 'l', 'd'}));
        std::vector<std::string> names;
        // Lists everything in the folder, so a temporary file or a backup left over under whatever
        // name makes the test fail. Both lists are sorted because the order of a directory listing
        // is not fixed.
        for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {c.in, std::filesystem::path(out).filename().string()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
}

TEST_F(ImageCommands, MergePutsTheImageIntoAnExpansionRomAndFixesItsChecksum) {
    Bytes rom = pattern(32768, 3);
    // The header of an expansion ROM: the signature 55h AAh and the length in units of 512 bytes.
    // 40h is 64 units, 32768 bytes, just the size of the file.
    rom[0] = 0x55, rom[1] = 0xAA, rom[2] = 0x40;
    write_bytes(path("rom.bin"), rom);
    ASSERT_EQ(run({"image", "convert", path("rom.bin"), path("rom.hex")}).status, 0);
    const Bytes hex_before = file_bytes(path("rom.hex"));
    ConfigImage image = default_image;
    image.device_id = 0x7299;
    file_with("config.bin", image);

    const ToolRun merged = run({"image", "merge", path("rom.hex"), "--image", path("config.bin")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, path("rom.hex") + ": configuration of " + path("config.bin") +
                              " merged (Intel Hex, 32768 bytes, expansion ROM checksum updated); "
                              "the previous file is now " +
                              path("rom.BAK") + "\n");
    EXPECT_EQ(file_bytes(path("rom.BAK")), hex_before);
    // The merge kept the file in Intel Hex; the checks below need the bytes at their own
    // addresses, so it is turned into binary first.
    ASSERT_EQ(run({"image", "convert", path("rom.hex"), path("merged.bin")}).status, 0);
    const Bytes after = file_bytes(path("merged.bin"));
    ASSERT_EQ(after.size(), rom.size());
    EXPECT_EQ(image_bytes(image_in(path("merged.bin"))), image_bytes(image));
    // A ROM is valid when all its bytes add up to 0 modulo 256.
    EXPECT_EQ(std::accumulate(after.begin(), after.end(), 0u) % 256, 0u);
    for (std::size_t a = 0; a < rom.size(); ++a) {
        // Two places may differ: the image at 40h-7Fh and the last byte, which is set to bring the
        // sum back to zero.
        if (a < 0x40 || (a >= 0x80 && a != rom.size() - 1)) {
            ASSERT_EQ(after[a], rom[a]) << a;
        }
    }

    // The default image goes in only when asked for, and the line says so.
    const Bytes unmerged = file_bytes(path("merged.bin"));
    // Leaving out the source is a mistake in the command line, so this gives status 2, and the
    // file must not have been touched.
    const ToolRun unasked = run({"image", "merge", path("merged.bin")});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_NE(unasked.err.find("--default-image"), std::string::npos) << unasked.err;
    EXPECT_EQ(file_bytes(path("merged.bin")), unmerged);
    const ToolRun asked = run({"image", "merge", path("merged.bin"), "--default-image"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out.rfind(path("merged.bin") + ": default image 4B4C:7200 merged (binary, 32768 bytes, ", 0), 0u)
        << asked.out;
    EXPECT_EQ(image_bytes(image_in(path("merged.bin"))), image_bytes(default_image));
}

// Zero for a valid ROM. The sum is taken in 32 bits before the remainder, which is ample: 32768
// bytes of FFh come to about 8.4 million.
std::uint32_t byte_sum(const Bytes& bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u) % 256; }

TEST_F(ImageCommands, NewMakesAnExpansionRomImageThatSetKeepsValid) {
    const ToolRun made = run({"image", "new", path("rom.bin"), "--rom", "32K"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, path("rom.bin") + ": expansion ROM image with the default image written (binary, 32768 bytes)\n");
    const Bytes rom = file_bytes(path("rom.bin"));
    ASSERT_EQ(rom.size(), 32768u);
    EXPECT_EQ(rom[0], 0x55);
    EXPECT_EQ(rom[1], 0xAA);
    EXPECT_EQ(rom[2], 0x40) << "the length in 512-byte units";
    EXPECT_EQ(image_bytes(image_in(path("rom.bin"))), image_bytes(default_image));
    EXPECT_EQ(byte_sum(rom), 0u);

    const ToolRun set = run({"image", "set", path("rom.bin"), "device_id=7201", "latency_timer=20"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, path("rom.bin") + ": image set (binary, 32768 bytes, expansion ROM checksum updated); the "
                                         "previous file is now " + path("rom.BAK") + "\n");
    const Bytes after = file_bytes(path("rom.bin"));
    EXPECT_EQ(byte_sum(after), 0u);
    EXPECT_EQ(image_in(path("rom.bin")).device_id, 0x7201);
    // Stops before the last byte, which holds the checksum and has to change along with the image.
    for (std::size_t a = 0x80; a + 1 < after.size(); ++a) ASSERT_EQ(after[a], rom[a]) << a;

    // In Intel Hex the same, and a ROM whose header claims more than the
    // file holds is filled out to its declared length, as the merge does.
    ASSERT_EQ(run({"image", "new", path("rom.hex"), "--rom", "1024"}).status, 0);
    Bytes short_rom = pattern(600, 5);
    // The header claims 4 units, 2048 bytes, but only 600 are there. The file must come out at
    // 2048 bytes, as the checksum is taken over the declared length.
    short_rom[0] = 0x55, short_rom[1] = 0xAA, short_rom[2] = 4;
    write_bytes(path("short.bin"), short_rom);
    for (const auto& [name, size] : {std::pair{"rom.hex", 1024u}, {"short.bin", 2048u}}) {
        SCOPED_TRACE(name);
        const ToolRun r = run({"image", "set", path(name), "device_id=7202"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" bytes, expansion ROM checksum updated)"), std::string::npos) << r.out;
        ASSERT_EQ(run({"image", "convert", path(name), path("check.bin")}).status, 0);
        const Bytes check = file_bytes(path("check.bin"));
        EXPECT_EQ(check.size(), size);
        EXPECT_EQ(byte_sum(check), 0u);
    }
}

TEST_F(ImageCommands, SetLeavesAFileOfTheImageAloneAsNoRom) {
    // 128 bytes that start as a ROM header would: no ROM is there to keep
    // valid, so nothing but the image changes and the file keeps its size.
    Bytes bytes = pattern(0x80);
    // The third byte claims one unit of 512 bytes. Taken as a ROM, the file would grow to that
    // length, as short.bin does in the test above, and get a checksum in its last byte.
    bytes[0] = 0x55, bytes[1] = 0xAA, bytes[2] = 0x01;
    write_bytes(path("board.bin"), bytes);
    const ToolRun r = run({"image", "set", path("board.bin"), "device_id=7201"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("checksum"), std::string::npos) << r.out;
    const Bytes after = file_bytes(path("board.bin"));
    ASSERT_EQ(after.size(), 0x80u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 0x40, after.begin()));
}

TEST_F(ImageCommands, BadFilesAreNamedAndNothingIsWritten) {
    write_bytes(path("short.bin"), pattern(10));
    ASSERT_EQ(run({"image", "new", path("target.hex")}).status, 0);
    const Bytes target = file_bytes(path("target.hex"));
    std::filesystem::create_directory(path("folder.hex"));
    // Opening a FIFO for reading normally waits until someone opens it for writing, and here
    // nobody does. The command must look at the kind of file first, or the test would hang.
    ASSERT_EQ(::mkfifo(path("pipe.hex").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"image", "show", path("missing.hex")}, path("missing.hex") + ": No such file or directory"},
        {{"image", "show", path("folder.hex")}, path("folder.hex") + ": is a directory, not an image file"},
        {{"image", "show", path("pipe.hex")}, path("pipe.hex") + ": is a FIFO, not an image file"},
        {{"image", "set", path("missing.hex"), "vendor_id=1"}, path("missing.hex") + ": No such file or directory"},
        {{"image", "convert", path("missing.hex"), path("out.bin")}, path("missing.hex") + ": No such file"},
        {{"image", "convert", path("target.hex"), path("out")}, path("out") + ": no .hex or .bin name"},
        {{"image", "merge", path("target.hex"), "--image", path("short.bin")},
         path("short.bin") + ": holds 10 bytes, so no configuration image at 40h-7Fh"},
        {{"image", "merge", path("missing.hex"), "--default-image"}, path("missing.hex") + ": No such file"},
        {{"image", "new", path("nowhere/x.hex")}, "Unable to open save filename for write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // Checked at position 0, so every error starts with the name of the tool, whatever else it
        // says.
        EXPECT_EQ(r.err.rfind("t720x: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(file_bytes(path("target.hex")), target);
    // Neither outputs nor backups may appear, and a folder that does not exist must not be created
    // for the sake of a new file.
    for (const char* left : {"out", "out.bin", "missing.hex", "target.BAK", "nowhere"}) {
        EXPECT_FALSE(std::filesystem::exists(path(left))) << left;
    }
}

TEST_F(ImageCommands, AnIntelHexFileThatIsNotWhatItSaysIsRefusedWithItsLine) {
    ASSERT_EQ(run({"image", "new", path("sound.hex")}).status, 0);
    const std::string sound = [&] {
        const Bytes b = file_bytes(path("sound.hex"));
        return std::string(b.begin(), b.end());
    }();
    // Line 3 holds the image's first bytes, the vendor ID 4B4Ch first.
    const std::size_t line3 = sound.find(":20004000");
    ASSERT_NE(line3, std::string::npos) << sound;
    std::string flipped = sound, letters = sound;
    // After the colon come two digits of count, four of address and two of type, so the data
    // starts at offset 9 and offset 10 is the second digit of its first byte. Raising that byte by
    // 1 lowers the checksum needed by 1, from the 61h still written there to 60h.
    flipped[line3 + 10] = 'd';  // 4c becomes 4d: a vendor ID of 4B4Dh
    // Offset 9 is column 10 in the message, which counts from 1.
    letters.replace(line3 + 9, 2, "zz");
    const std::string no_end = sound.substr(0, sound.find(":00000001FF"));
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } files[] = {
        {"flipped.hex", flipped, ": line 3: checksum 61h where the record's bytes need 60h; not a sound Intel Hex file"},
        {"letters.hex", letters, ": line 3: \"z\" at column 10 where a hexadecimal digit belongs; not a sound"},
        {"no_end.hex", no_end, ": line 4: the file ends without an end record; not a sound"},
    };
    ASSERT_EQ(run({"image", "new", path("rom.bin"), "--rom", "1K"}).status, 0);
    const Bytes rom = file_bytes(path("rom.bin"));
    for (const auto& f : files) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a command reads it.
        std::ofstream(path(f.name), std::ios::binary) << f.text;
        // The bad file is used in every part it can play: shown, changed, converted, merged into,
        // and as the source for a sound ROM. Each must report the bad file under its own name, and
        // in the last case rom.bin must stay as it is.
        const std::vector<std::string> commands[] = {
            {"image", "show", path(f.name)},
            {"image", "set", path(f.name), "device_id=7201"},
            {"image", "convert", path(f.name), path("out.bin")},
            {"image", "merge", path(f.name), "--default-image"},
            {"image", "merge", path("rom.bin"), "--image", path(f.name)},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[1] + " " + f.name);
            const ToolRun r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("t720x: " + path(f.name) + f.reason, 0), 0u) << r.err;
            EXPECT_EQ(file_bytes(path(f.name)), Bytes(f.text.begin(), f.text.end()));
        }
    }
    EXPECT_EQ(file_bytes(path("rom.bin")), rom);
    for (const char* left : {"out.bin", "flipped.BAK", "letters.BAK", "no_end.BAK", "rom.BAK"}) {
        EXPECT_FALSE(std::filesystem::exists(path(left))) << left;
    }
}

TEST(CommandLine, HelpOnEveryCommandAndUsageErrorsWithStatus2) {
    // The empty string stands for the tool without a command, whose help is checked for the usage
    // line only.
    for (const std::string command : {"", "image", "image show", "image set", "image new", "image convert",
                                      "image merge", "device", "device list", "device read", "device write"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args;
        std::istringstream words(command);
        for (std::string w; words >> w;) args.push_back(w);
        args.push_back("--help");
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Usage: t720x"), std::string::npos) << r.out;
        if (!command.empty()) {
            // Looks for the last word, as "show" for "image show". With no blank, `find` gives the
            // largest value there is, and adding 1 wraps it to 0, so a single word is taken whole.
            EXPECT_NE(r.out.find(command.substr(command.find(' ') + 1)), std::string::npos);
        }
        EXPECT_EQ(r.err, "");
    }
    // None of the files named here exists, yet the answer is status 2 and not the 1 of a missing
    // file: the command line is judged before any file is opened. For `--rom`, 1000 is no multiple
    // of 512, and 128K would be 256 units where the length byte holds 255 at most, hence the limit
    // of 130560.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{}, "A subcommand is required"},
        {{"picture"}, "no command \"picture\"; the commands are image device"},
        {{"image", "draw"}, "no command \"image draw\"; the commands are show set new convert merge"},
        {{"-m", "x.json", "device", "burn"}, "no command \"device burn\"; the commands are list read verify write"},
        {{"image"}, "A subcommand is required"},
        {{"image", "show"}, "FILE is required"},
        {{"image", "show", "a.hex", "b.hex"}, "b.hex"},
        {{"image", "show", "a.hex", "--colour"}, "--colour"},
        {{"image", "new", "a.hex", "--format", "srec"}, "srec"},
        {{"image", "new", "a.hex", "--rom", "1000"}, "\"1000\" is no expansion ROM size"},
        {{"image", "new", "a.hex", "--rom", "128K"}, "from 512 to 130560"},
        {{"image", "merge", "a.hex"}, "give --image IMG, or --default-image"},
        {{"image", "merge", "a.hex", "--image", "b.hex", "--default-image"}, "excludes"},
        {{"device", "write", "a.hex"}, "--part is required"},
        {{"device", "write", "a.hex", "--part", "24C02", "--device", "00:05", "--all-boards"}, "excludes"},
        {{"device", "write", "a.hex", "--part", "24C02", "--verify", "some"}, "some"},
        {{"device", "read", "--expect", "2"}, "--expect requires --all-boards"},
        {{"device", "verify", "a.hex", "--part", "24C02", "--match", "4B4C-7201"}, "4B4C-7201"},
    };
    for (const auto& b : bad) {
        const ToolRun r = run(b.args);
        EXPECT_EQ(r.status, 2) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace t720x::testing
