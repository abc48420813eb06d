// "Load Memory Image" and "Save Memory Image" through the program: the
// picker, the messages, the valid length, the save form and what it leaves
// on the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/core/files/image_file_save.h"
#include "kit/video.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/tests/image_test_files.h"
#include "builder/load_save.h"
#include "builder/state.h"
#include "posix/file_lock.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace fs = std::filesystem;
using namespace core;
using namespace core::testing;
namespace key = screen::key;
using Keys = std::vector<std::uint16_t>;

Keys typed(std::string_view text) { return key::of_text(text); }

// Joins key lists so that a test reads as a sequence of steps. The left list is taken by value, so
// shared constants such as load_last_entry stay as they are.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The content of a fresh start: zeros with the default image at 40h.
Bytes start_content() {
    Bytes content(initial_valid_length);
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), content.begin() + config_image_nvram_offset);
    return content;
}


// Main menu keys: the load, which goes straight to the picker here (no
// devices), with the bar on the last entry chosen; the save to a file.
const Keys load_last_entry = {key::of_char('l'), key::end, key::enter};
const Keys save_to_file_form = {key::of_char('s'), key::enter};

// The text of the save form's name field.
std::string name_field(const screen::TextScreen& s) { return s.text(12, 17, 59); }

// Runs the program on scripted keys and then looks back at its screens: one is kept for each wait
// for a key, counted from 0, so wait n shows what key n was pressed on.
class LoadSave : public ProgramTest {
protected:
    // Finds the first wait, from the given one on, whose screen shows the text. Waits keep
    // counting over several runs in one test, so a loop passes the count it started with to avoid
    // matching an earlier pass. With no match it records a failure and returns wait_count(), one
    // past the last wait.
    std::size_t wait_with(const std::string& text, std::size_t from = 0) const {
        for (std::size_t n = from; n < wait_count(); ++n) {
            if (screen_has(wait_screen(n), text)) return n;
        }
        ADD_FAILURE() << "no key wait shows \"" << text << "\"";
        return wait_count();
    }
};

TEST_F(LoadSave, WithNoDevicesTheLoadGoesStraightToThePicker) {
    write_file(folder.path() / "X.HEX", ":00000001FF");
    write_file(folder.path() / "notes.txt", "not an image");
    keys({key::of_char('l'), key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 3u);
    const screen::TextScreen& picker = wait_screen(1);
    EXPECT_FALSE(screen_has(picker, "[ Select Load Location ]"));
    EXPECT_FALSE(screen_has(picker, "[ Main Menu ]"));
    EXPECT_EQ(picker.at(7, 10).ch, 0xC9);  // a double-line box
    EXPECT_EQ(picker.at(22, 70).ch, 0xBC);
    EXPECT_TRUE(screen_has(picker, "*.*"));
    EXPECT_TRUE(screen_has(picker, "X.HEX"));
    EXPECT_FALSE(screen_has(picker, "notes.txt"));
    EXPECT_TRUE(attrs_are(picker, 23, 12, 59, 0x07));  // its shadow
    // Esc in the picker ends the command without a message.
    EXPECT_TRUE(screen_has(wait_screen(2), "[ Main Menu ]"));
    EXPECT_EQ(state.load_location, load_location::file);
}

// The image's place, 40h to 7Fh, lies wholly past the file's ten bytes, so the image comes out as
// zeros. The valid length of 10 then limits the save: the file written has ten bytes again, not
// 128.
TEST_F(LoadSave, ATenByteBinaryGivesAZeroImageAndSavesBackTenBytes) {
    const Bytes ten = pattern(10);
    write_file(folder.path() / "TEN.BIN", ten);
    // The type field takes only B, H, b and h: the x is not typed.
    keys(load_last_entry + Keys{key::space} + save_to_file_form +
         Keys{key::tab, key::of_char('x'), key::of_char('b'), key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(screen_has(wait_screen(wait_with("Binary File Loaded")), "Press a key"));
    const std::size_t form = wait_with("[ Enter Save Filename ]");
    EXPECT_EQ(name_field(wait_screen(form)), "TEN.BIN" + std::string(52, ' '));
    // After the form opens come Tab, x and b, so form + 2 is the screen after the x, still H, and
    // form + 3 the one after the b, shown as a capital.
    EXPECT_EQ(wait_screen(form + 2).text(14, 35, 1), "H");
    EXPECT_EQ(wait_screen(form + 3).text(14, 35, 1), "B");
    wait_with("Binary File Saved", form);
    EXPECT_EQ(state.ConfigImage, image_from_bytes(ImageBytes{}));
    EXPECT_EQ(state.NvramContent.valid_length, 10u);
    EXPECT_EQ(bytes_of(read_file(folder.path() / "TEN.BIN")), ten);
    EXPECT_EQ(bytes_of(read_file(folder.path() / "TEN.BAK")), ten);
}

// The first record puts 11h at address 0; the second aims at 0100h, one past the last place of a
// 256-byte capacity. The load fails there: byte 0 stays changed and the file name is taken, but
// the image and the valid length are as before.
TEST_F(LoadSave, ARecordPastTheCapacityLeavesTheImageAndTheValidLength) {
    open_machine(10240 + 256);
    write_file(folder.path() / "BIG.HEX", ":0100000011 :0101000022");
    ConfigImage before = default_image;
    keys(load_last_entry + Keys{key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(screen_has(wait_screen(wait_with("Insufficient memory to load file!!!")), "[ Error ]"));
    EXPECT_FALSE(screen_has(display.last(), "Loaded"));
    EXPECT_EQ(state.ConfigImage, before);
    EXPECT_EQ(state.NvramContent.valid_length, 128u);
    EXPECT_EQ(state.NvramContent.capacity(), 256u);
    EXPECT_EQ(state.ImageFileName, (fs::current_path() / "BIG.HEX").string());
    EXPECT_EQ(state.NvramContent.bytes[0], 0x11);
}

TEST_F(LoadSave, AnIntelHexLoadTakesTheImageFromItsPlace) {
    Bytes content(0x90);
    ImageBytes image = image_bytes(default_image);
    // Low byte first: image bytes 2 and 3 are 34h and 12h, which lie at nvRAM 42h and 43h.
    image[2] = 0x34;  // device ID 1234h
    image[3] = 0x12;
    std::copy(image.begin(), image.end(), content.begin() + 0x40);
    // This last byte lies beyond the image, which ends at 7Fh, so a valid length of 90h shows that
    // it follows the file and not the image.
    content[0x8F] = 0x99;
    write_file(folder.path() / "IMAGE.HEX", hex_of(content));
    keys(load_last_entry + Keys{key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    wait_with("Intel Hex File Loaded");
    EXPECT_EQ(state.ConfigImage.device_id, 0x1234);
    EXPECT_EQ(state.NvramContent.valid_length, 0x90u);
}

// The first record's bytes 04, 00, 40, 00, 01, 02, 03 and 05 add up to 4Fh, and the checksum that
// brings the sum to zero modulo 100h is B1h; the file says B2h. Its data still goes to 40h, so 42h
// and 43h hold 03h and 05h, device ID 0503h. The second record puts one byte at 80h, giving a
// valid length of 81h.
TEST_F(LoadSave, AFileWithFaultyRecordsLoadsAsItReadsAndTheBuilderSaysSoAfter) {
    // The device ID's record has a flipped digit, the next one letters in
    // its checksum, and no end record follows.
    write_file(folder.path() / "BAD.HEX", ":0400400001020305b2\r\n:0100800011zz\r\n");
    keys(load_last_entry + Keys{key::space, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    const std::size_t loaded = wait_with("Intel Hex File Loaded");
    const std::size_t warned = wait_with("The file had 2 faulty records, loaded as they read; the first at line 1:", loaded);
    EXPECT_GT(warned, loaded) << "said after the load";
    const screen::TextScreen& box = wait_screen(warned);
    EXPECT_TRUE(screen_has(box, "[ Error ]"));
    EXPECT_TRUE(screen_has(box, "checksum B2h where the record's bytes need B1h."));
    EXPECT_TRUE(screen_has(box, "The file has no end record."));
    EXPECT_EQ(state.ConfigImage.device_id, 0x0503) << "the records load as they read";
    EXPECT_EQ(state.NvramContent.valid_length, 0x81u);
}

TEST_F(LoadSave, SavingOverAFileKeepsItAsTheBackupInTheCaseTyped) {
    write_file(folder.path() / "x.hex", "previous");
    write_file(folder.path() / "x.BAK", "older");
    // Typing replaces the suggested NVRAM.HEX. Enter moves from the name to the type, a second
    // Enter on that last field saves, Space answers the message and Esc leaves the main menu.
    keys(save_to_file_form + typed("x.hex") + Keys{key::enter, key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    const std::size_t form = wait_with("[ Enter Save Filename ]");
    EXPECT_EQ(name_field(wait_screen(form)), "NVRAM.HEX" + std::string(50, ' '));
    wait_with("Intel Hex File Saved", form);
    EXPECT_EQ(read_file(folder.path() / "x.BAK"), "previous");
    EXPECT_EQ(read_file(folder.path() / "x.hex"), hex_of(start_content()));
    EXPECT_FALSE(fs::exists(folder.path() / "X.HEX"));
    // The name is kept as typed, while a load stores the full path.
    EXPECT_EQ(state.ImageFileName, "x.hex");
}

// The backup of x.BAK would take the name x.BAK itself. The save must still end with the new
// content under that name, and the directory listing shows that no working file is left beside it.
TEST_F(LoadSave, AFileNamedAsItsOwnBackupIsSavedOverWithTheUsualMessage) {
    write_file(folder.path() / "x.BAK", "previous");
    keys(save_to_file_form + typed("x.BAK") + Keys{key::enter, key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    wait_with("Intel Hex File Saved");
    EXPECT_EQ(read_file(folder.path() / "x.BAK"), hex_of(start_content()));
    EXPECT_FALSE(fs::exists(folder.path() / "x.hex"));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"machine", "x.BAK"}));
}

TEST_F(LoadSave, ASaveOverAFileAnotherProgramWritesIsRefused) {
    write_file(folder.path() / "X.HEX", "previous");
    const auto other = posix::lock_for_writing(folder.path() / "X.HEX");
    ASSERT_EQ(other.status, posix::LockAttempt::Status::held);
    keys(save_to_file_form + typed("X.HEX") + Keys{key::enter, key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(screen_has(wait_screen(wait_with("X.HEX: in use by another program")), "[ Error ]"));
    EXPECT_FALSE(screen_has(display.last(), "Saved"));
    EXPECT_EQ(read_file(folder.path() / "X.HEX"), "previous");
}

TEST_F(LoadSave, SaveFailuresSayWhatFailed) {
    write_file(folder.path() / "X.HEX", "previous");
    const struct {
        std::string name;
        std::string message;
        rlim_t file_size_limit;
    } cases[] = {
        {"missing/X.HEX", "Unable to open save filename for write", RLIM_INFINITY},
        {"X.HEX", "Unable to save Intel Hex File", 100},
    };
    // A limit of 100 bytes is too small for the save: 128 bytes of content take at least 256 hex
    // digits, so the writing fails partway. The other case has no limit and fails earlier, because
    // its directory is missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::size_t first = wait_count();
        keys(save_to_file_form + typed(c.name) + Keys{key::enter, key::enter, key::space, key::esc});
        {
            // The limit is confined to this block, around the run alone, so that it does not bear
            // on the checks after it.
            const FileSizeLimit limit(c.file_size_limit);
            ASSERT_EQ(run_promkit(), 0);
        }
        EXPECT_TRUE(screen_has(wait_screen(wait_with(c.message, first)), "[ Error ]"));
        EXPECT_FALSE(screen_has(display.last(), "Saved"));
    }
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
    // The old file stays at its name: the new one never took it.
    EXPECT_EQ(read_file(folder.path() / "X.HEX"), "previous");
    // A save whose write failed leaves no backup either.
    EXPECT_FALSE(fs::exists(folder.path() / "X.BAK"));
}

TEST_F(LoadSave, AFileFromADeepDirectoryIsSavedBackToItself) {
    const std::string deep = "a/b/c/d/e/f/g";
    const std::string long_dirs =
        "a_rather_long_directory_name_to_test_with/and_another_long_directory_name_below_it";
    for (const std::string& dirs : {deep, long_dirs}) {
        SCOPED_TRACE(dirs);
        fs::create_directories(folder.path() / dirs);
        write_file(folder.path() / dirs / "DEEP.HEX", hex_of(pattern(128)));
        // Each directory opens with the bar on its first entry after "..".
        Keys into{key::of_char('l')};
        // Presses Enter once for each directory: the pass with slash at 0 stands for the first,
        // then one follows for each slash. a/b/c/d/e/f/g has six, which makes seven; the Enter
        // added below picks the file.
        for (std::size_t slash = 0; slash != std::string::npos; slash = dirs.find('/', slash + 1)) {
            into.push_back(key::enter);
        }
        const std::size_t first = wait_count();
        keys(into + Keys{key::enter, key::space} + save_to_file_form + Keys{key::enter, key::enter, key::space, key::esc});
        ASSERT_EQ(run_promkit(), 0);
        const std::size_t form = wait_with("[ Enter Save Filename ]", first);
        const std::string relative = dirs + "/DEEP.HEX";
        // The field has 59 columns. The deep path, 22 characters, is shown whole and padded; the
        // long one has 91, so the field shows three dots and the last 56, again 59 in all.
        if (relative.size() <= 59) {
            EXPECT_EQ(name_field(wait_screen(form)), relative + std::string(59 - relative.size(), ' '));
            EXPECT_FALSE(screen_has(wait_screen(form), "too long to show whole"));
        } else {
            EXPECT_EQ(name_field(wait_screen(form)), "..." + relative.substr(relative.size() - 56));
            EXPECT_TRUE(screen_has(wait_screen(form), "The name is too long to show whole: \"...\" stands for its start"));
        }
        wait_with("Intel Hex File Saved", form);
        // The save puts the current image over 40h to 7Fh of the loaded content, so the expected
        // file is built the same way; the backup must be the file as first written.
        Bytes saved = pattern(128);
        const ImageBytes image = image_bytes(state.ConfigImage);
        std::copy(image.begin(), image.end(), saved.begin() + 0x40);
        EXPECT_EQ(read_file(folder.path() / dirs / "DEEP.HEX"), hex_of(saved));
        EXPECT_EQ(read_file(folder.path() / dirs / "DEEP.BAK"), hex_of(pattern(128)));
        // The next pass walks in by taking first entries, so the tree of this one must go. The
        // second pass has no directory named a, and remove_all then does nothing.
        fs::remove_all(folder.path() / "a");
    }
}

TEST_F(LoadSave, ANameTheFieldCannotTypeIsStillSavedBackToItself) {
    // Letters beyond ASCII show as the screen's own glyphs; a start the
    // field cannot hold (no glyph, or refused in file names) stays behind
    // the "...". Either way Enter saves to the file that was loaded.
    const struct {
        std::string name;
        std::string field;
        bool note;
    } cases[] = {
        {"\xC3\xBCn\xC3\xAF.HEX", "\x81n\x8B.HEX", false},
        {"\xE6\x96\x87.HEX", "....HEX", true},
        {"a+b.HEX", "...b.HEX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder.path() / c.name, hex_of(pattern(128)));
        const std::size_t first = wait_count();
        keys(load_last_entry + Keys{key::space} + save_to_file_form + Keys{key::enter, key::enter, key::space, key::esc});
        ASSERT_EQ(run_promkit(), 0);
        const std::size_t form = wait_with("[ Enter Save Filename ]", first);
        // The two accented letters have glyphs in the PC character set, 81h and 8Bh, so that name
        // is shown whole without a note. In a+b.HEX the plus is refused: it and what stands before
        // it give way to the dots, leaving ...b.HEX. The second name loses its whole stem, so
        // three dots meet .HEX and make four.
        EXPECT_EQ(name_field(wait_screen(form)), c.field + std::string(59 - c.field.size(), ' '));
        EXPECT_EQ(screen_has(wait_screen(form), "characters the field cannot hold"), c.note);
        wait_with("Intel Hex File Saved", form);
        const std::string stem = c.name.substr(0, c.name.size() - 4);
        EXPECT_EQ(read_file(folder.path() / (stem + ".BAK")), hex_of(pattern(128)));
        EXPECT_TRUE(fs::exists(folder.path() / c.name));
        // Both files go, so that End in the next pass's picker lands on that pass's file.
        fs::remove(folder.path() / c.name);
        fs::remove(folder.path() / (stem + ".BAK"));
    }
}

TEST_F(LoadSave, EscInTheSaveMenusSavesNothing) {
    keys({key::of_char('s'), key::esc, key::of_char('s'), key::of_char('x'), key::of_char('s'), key::enter, key::esc,
          key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(screen_has(wait_screen(1), "[ Select Save Method ]"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"machine"}));
    // Eight keys, eight waits: Esc in the form goes back to the main menu and not to the method
    // menu, so the last Esc ends the program.
    ASSERT_EQ(wait_count(), 8u);
    EXPECT_TRUE(screen_has(wait_screen(6), "[ Enter Save Filename ]"));
    EXPECT_TRUE(screen_has(wait_screen(7), "[ Main Menu ]"));
}

TEST_F(LoadSave, TheSaveMethodMenuAndTheSaveFormAsDrawn) {
    keys({key::of_char('s'), key::enter, key::tab, key::esc, key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    // Six keys but five waits: the first Esc leads from the form to the main menu, the second ends
    // the program, and the third is not read.
    ASSERT_EQ(wait_count(), 5u);

    const screen::TextScreen& menu = wait_screen(1);
    EXPECT_EQ(menu.text(8, 23, 34), "\xDA" + std::string(5, '\xC4') + "[ Select Save Method ]" +
                                        std::string(5, '\xC4') + "\xBF");
    EXPECT_EQ(menu.text(16, 23, 34), "\xC0" + std::string(32, '\xC4') + "\xD9");
    EXPECT_EQ(menu.text(10, 33, 12), "Save to File");
    EXPECT_EQ(menu.text(12, 33, 15), "Merge with File");
    EXPECT_EQ(menu.text(14, 33, 9), "Exit Menu");
    EXPECT_TRUE(attrs_are(menu, 10, 33, 12, 0x31));  // the bar on "Save to File"
    EXPECT_EQ(menu.at(12, 33).attr, 0x1E);           // M
    EXPECT_TRUE(attrs_are(menu, 12, 34, 14, 0x1B));
    EXPECT_EQ(menu.at(14, 34).attr, 0x1E);           // x
    EXPECT_TRUE(attrs_are(menu, 17, 25, 34, 0x07));  // its shadow

    const screen::TextScreen& form = wait_screen(2);
    EXPECT_EQ(form.text(10, 1, 77), "\xDA" + std::string(26, '\xC4') + "[ Enter Save Filename ]" +
                                        std::string(26, '\xC4') + "\xBF");
    EXPECT_EQ(form.text(16, 1, 77), "\xC0" + std::string(31, '\xC4') + " [Esc]=Abort " +
                                        std::string(31, '\xC4') + "\xD9");
    EXPECT_TRUE(attrs_are(form, 16, 1, 77, 0x1B));
    EXPECT_EQ(form.text(12, 3, 13), "Save Filename");
    EXPECT_TRUE(attrs_are(form, 12, 3, 13, 0x1B));
    EXPECT_EQ(form.text(14, 3, 33), "File Type (Binary or Intel Hex) H");
    // The label starts at column 3, so the B of Binary falls on 14 and the H of Hex on 30, the two
    // letters the field takes. The five pieces cover columns 3 to 33 without a gap.
    const struct {
        int column, count;
        std::uint8_t attr;
    } label[] = {{3, 11, 0x1B}, {14, 1, 0x1E}, {15, 15, 0x1B}, {30, 1, 0x1E}, {31, 3, 0x1B}};
    for (const auto& piece : label) EXPECT_TRUE(attrs_are(form, 14, piece.column, piece.count, piece.attr));
    // The current field in 7Fh, the other in 7Ah; Tab swaps them.
    EXPECT_TRUE(attrs_are(form, 12, 17, 59, 0x7F));
    EXPECT_TRUE(attrs_are(form, 14, 35, 1, 0x7A));
    EXPECT_TRUE(attrs_are(wait_screen(3), 12, 17, 59, 0x7A));
    EXPECT_TRUE(attrs_are(wait_screen(3), 14, 35, 1, 0x7F));
    EXPECT_TRUE(attrs_are(form, 17, 3, 77, 0x07));  // its shadow
}

// The screen row of the load-location item under the bar, or -1.
int load_bar_row(const screen::TextScreen& s) {
    // Items lie on every other row with their text from column 41, and 31h is the colour of the
    // bar. A screen without the menu, such as the picker, gives -1.
    for (int row = 10; row <= 14; row += 2) {
        if (s.at(row, 41).attr == 0x31) return row;
    }
    return -1;
}

TEST_F(LoadSave, TheLoadLocationMenuRemembersTheChoiceThroughEsc) {
    // The device scan is not the load command's: a board is simply there.
    fresh_kit();
    state.NvramContent.bytes.assign(0x1000, 0);
    state.PciDeviceCount = 1;
    // One key for each wait, over four loads: Esc ends the first at wait 0; Down, Enter and the
    // picker's Esc take waits 1 to 3; Esc ends the third at 4 and x the fourth at 5.
    keys({key::esc, key::down, key::enter, key::esc, key::esc, key::of_char('x')});
    for (int load = 0; load < 4; ++load) ASSERT_EQ(run_program(load_memory_image), -1);
    ASSERT_EQ(wait_count(), 6u);
    const screen::TextScreen& menu = wait_screen(0);
    EXPECT_EQ(menu.text(8, 26, 28), "\xDA\xC4[ Select Load Location ]\xC4\xBF");
    EXPECT_EQ(menu.text(10, 41, 10), "PCI Device");
    EXPECT_EQ(menu.text(12, 41, 4), "File");
    EXPECT_EQ(menu.text(14, 41, 9), "Exit Menu");
    EXPECT_TRUE(attrs_are(menu, 17, 28, 26, 0x07));
    // Rows 10 and 12 are PCI Device and File. Down moves the bar to File in the second load, and
    // the two later loads open on it, although the picker and then the menu were left by Esc.
    const int expected_bar[] = {10, 10, 12, -1, 12, 12};
    for (std::size_t n = 0; n < std::size(expected_bar); ++n) EXPECT_EQ(load_bar_row(wait_screen(n)), expected_bar[n]) << n;
    EXPECT_TRUE(screen_has(wait_screen(3), "*.*"));  // "File" opened the picker
    EXPECT_EQ(state.load_location, load_location::exit_menu);
}

TEST_F(LoadSave, HelpInTheSaveDialogsShowsTheirCategories) {
#ifndef PROMKIT_HELP_FILE
    GTEST_SKIP() << "built without the help file";
#else
    fs::copy_file(PROMKIT_HELP_FILE, folder.path() / "PROMKIT.HLP");
#endif
    // Each F1 opens a help screen one wait later and Esc closes it, so the F1s at waits 2, 5, 9
    // and 12 give the screens at 3, 6, 10 and 13. Home brings the bar back to "Save to File" so
    // that Enter opens the form.
    keys({key::of_char('s'), key::down, key::f1, key::esc, key::down, key::f1, key::esc, key::home, key::enter,
          key::f1, key::esc, key::tab, key::f1, key::esc, key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    const struct {
        std::size_t wait;
        const char* text;
    } shown[] = {
        {3, "fixes an expansion ROM checksum"}, {6, "Goes back to the menu before this one"},
        {10, "The name of the file to save to"}, {13, "How the file is written"},
    };
    for (const auto& c : shown) {
        EXPECT_TRUE(screen_has(wait_screen(c.wait), "[ Help ]")) << c.text;
        EXPECT_TRUE(screen_has(wait_screen(c.wait), c.text)) << wait_screen(c.wait).dump();
    }
}

}  // namespace
}  // namespace builder::testing
