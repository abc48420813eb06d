// "Write to Device" as the user meets it: the part list, the progress
// window, the result messages, and what the board holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/core/device/nvram_parts.h"
#include "builder/core/device/pci_bios_services.h"
#include "builder/core/image/config_image.h"
#include "builder/state.h"
#include "device_fixture.h"
#include "machine/sim/sim_machine.h"
#include "screen/keys.h"
#include "testing/forwarding_machine.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

// Rows of the part list.
constexpr int at29c256 = static_cast<int>(core::nvram_device_index("AT29C256"));
// Looked up by name at compile time, so these rows follow the parts table if its order changes. A
// row is also the number of Down presses that reach it.
constexpr int at29c512 = static_cast<int>(core::nvram_device_index("AT29C512"));
constexpr int c24c01 = static_cast<int>(core::nvram_device_index("24C01"));
constexpr int c24c02 = static_cast<int>(core::nvram_device_index("24C02"));

// Main menu W, the first device, `part` rows down the part list, Enter;
// a key for the result message, then Esc in the main menu.
std::vector<std::uint16_t> write_keys(int part) {
    // The waits follow from these keys: main menu 0, device list 1, part list 2, one more for each
    // Down, then the result at 3 + part and the main menu after it. The tests below count their
    // screens this way.
    std::vector<std::uint16_t> k = {key::of_char('w'), key::enter};
    k.insert(k.end(), static_cast<std::size_t>(part), key::down);
    k.insert(k.end(), {key::enter, key::space, key::esc});
    return k;
}

// What promkit writes by default: the start-up content, zeros with the
// default image at 40h.
std::vector<std::uint8_t> default_content() {
    std::vector<std::uint8_t> bytes(128, 0);
    const core::ImageBytes b = core::image_bytes(core::default_image);
    std::copy(b.begin(), b.end(), bytes.begin() + 0x40);
    return bytes;
}

class WriteToDevice : public DeviceProgramTest {};

// Each part starts out holding another image, so the test can tell the 128 bytes written from the
// rest, which must survive, and can see the board's IDs change at power-on.
TEST_F(WriteToDevice, WritesTheImageAndTheChipLoadsItAtTheNextPowerOn) {
    const struct {
        const char* part;
        int index;
        Json extra;
    } cases[] = {
        {"24C01", c24c01, Json::object()},
        {"24C02", c24c02, {{"badr0", "memory_below_1mb"}}},
        {"AT29C256", at29c256, Json::object()},
        {"AT29C512", at29c512, {{"badr0", "memory_below_1mb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + c.extra.dump());
        const std::uint32_t size = machine::sim::nvram_part_size(c.part);
        fill_nvram(other_image_nvram(size));
        open_described(machine_with({t720x_board(c.part, 5, "board.nvram", c.extra)}));
        // Earlier cases have used up waits already, so this case's screens are counted from here.
        const std::size_t first = wait_count();
        keys(write_keys(c.index));
        ASSERT_EQ(run_promkit(), 0);
        // Each Down in the part list is a key wait of its own.
        const std::size_t result_wait = first + 3 + static_cast<std::size_t>(c.index);
        // For a part in row 3 the result is at first + 6. The two waits from there on are the
        // result message and the main menu.
        ASSERT_EQ(wait_count(), result_wait + 2);

        const screen::TextScreen& list = wait_screen(first + 1);
        // The list is read before the write, so it shows the IDs of the image the board was
        // powered on with.
        EXPECT_EQ(list.text(12, 19, 35), "00h    2222h    1111h    ffh    00h");
        EXPECT_FALSE(screen_has(list, "[ Main Menu ]")) << "hidden while the command runs";
        const screen::TextScreen& parts = wait_screen(first + 2);
        EXPECT_EQ(parts.text(8, 27, 27), "\xDA\xC4[ Choose nvRAM device ]\xC4\xBF");
        EXPECT_EQ(parts.at(16, 53).ch, 0xD9);
        // The list's seven rows show the first parts of the table, in order.
        const std::size_t shown = std::min<std::size_t>(core::NvramDeviceTable.size(), 7);
        for (std::size_t k = 0; k < shown; ++k) {
            const std::string row = parts.text(9 + static_cast<int>(k), 28, 25);
            EXPECT_NE(row.find(core::NvramDeviceTable[k].name), std::string::npos) << k;
        }
        EXPECT_TRUE(attrs_are(parts, 9, 28, 25, 0x31)) << "the bar starts on the first part";

        EXPECT_TRUE(screen_has(wait_screen(result_wait), "nvRAM data saved"));
        EXPECT_TRUE(screen_has(wait_screen(result_wait + 1), "[ Main Menu ]"));
        // After a good write the image in memory is still the one that was sent.
        EXPECT_EQ(state.ConfigImage, core::default_image);
        EXPECT_EQ(state.NvramContent.valid_length, 128u);

        // The first 128 bytes written, the rest as they were.
        std::vector<std::uint8_t> expected = other_image_nvram(size);
        const std::vector<std::uint8_t> written = default_content();
        std::copy(written.begin(), written.end(), expected.begin());
        EXPECT_EQ(nvram(), expected);
        // The new contents take effect in the board's IDs at power-on, with the device ID in the
        // upper half: 7200h and 4B4Ch.
        power_on_again();
        EXPECT_EQ(board_ids(), 0x72004B4Cu) << "the IDs of the image written";
    }
}

TEST_F(WriteToDevice, FailuresSayTheirCauseThenThatTheSaveFailed) {
    std::vector<BoardFault> cases = transfer_faults();
    // A protected part produces no error box of its own, which nullptr stands for. The failed save
    // is then the sole message.
    cases.push_back({{{"nvram_write_protected", true}}, nullptr});
    for (const BoardFault& c : cases) {
        SCOPED_TRACE(c.faults.dump());
        fill_nvram(other_image_nvram(256));
        open_described(machine_with({t720x_board("24C02", 5, "board.nvram", {{"faults", c.faults}})}));
        const std::size_t first = wait_count();
        std::vector<std::uint16_t> k = write_keys(c24c02);
        // An error box needs a key of its own. It goes in before the last two keys, which close
        // the result message and leave the main menu.
        if (c.error_box != nullptr) k.insert(k.end() - 2, key::space);
        keys(k);
        ASSERT_EQ(run_promkit(), 0);
        // The first screen after the part is chosen: the error box if there is one, otherwise the
        // result. The index moves on by one when the box has been checked.
        std::size_t at = first + 3 + c24c02;
        if (c.error_box != nullptr) {
            ASSERT_EQ(wait_count(), at + 3);
            EXPECT_TRUE(screen_has(wait_screen(at), "[ Error ]"));
            EXPECT_TRUE(screen_has(wait_screen(at), c.error_box));
            ++at;
        } else {
            ASSERT_EQ(wait_count(), at + 2);
        }
        EXPECT_TRUE(screen_has(wait_screen(at), "nvRAM data save FAILED!!!"));
        // The error box must be closed again before the result appears.
        EXPECT_FALSE(screen_has(wait_screen(at), "[ Error ]"));
        // The read-back of a part that kept its old bytes must not become
        // the image.
        EXPECT_EQ(state.ConfigImage, core::default_image);
        EXPECT_EQ(nvram(), other_image_nvram(256));
    }
}

TEST_F(WriteToDevice, AFailedWriteLeavesTheContentForTheNextBoard) {
    // A protected board keeps its old bytes; what it reads back must not
    // take the place of the content, or the good board next to it gets them.
    fill_nvram(other_image_nvram(256), "protected.nvram");
    fill_nvram(std::vector<std::uint8_t>(256, 0xFF), "good.nvram");
    open_described(machine_with({
        t720x_board("24C02", 5, "protected.nvram", {{"faults", {{"nvram_write_protected", true}}}}),
        t720x_board("24C02", 6, "good.nvram"),
    }));
    // The second round differs by the Down in the device list, which picks the board in slot 6.
    // Both rounds run in one program, so they share the same content.
    std::vector<std::uint16_t> k = {key::of_char('w'), key::enter};
    k.insert(k.end(), c24c02, key::down);
    k.insert(k.end(), {key::enter, key::space, key::of_char('w'), key::down, key::enter});
    k.insert(k.end(), c24c02, key::down);
    k.insert(k.end(), {key::enter, key::space, key::esc});
    keys(k);
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_EQ(nvram("protected.nvram"), other_image_nvram(256));
    // Beyond the 128 bytes written, the good board keeps its erased FFh.
    std::vector<std::uint8_t> expected(256, 0xFF);
    const std::vector<std::uint8_t> written = default_content();
    std::copy(written.begin(), written.end(), expected.begin());
    EXPECT_EQ(nvram("good.nvram"), expected);
    const std::vector<std::uint8_t> kept(state.NvramContent.bytes.begin(), state.NvramContent.bytes.begin() + 128);
    EXPECT_EQ(kept, written);
}

// The time is read from the simulated machine's clock, so the limits don't depend on how fast the
// test itself runs.
TEST_F(WriteToDevice, AStuckPartIsGivenUpWithinTwoSeconds) {
    open_described(machine_with({t720x_board("AT29C256", 5, "board.nvram", {{"faults", {{"nvram_stuck_busy", true}}}})}));
    keys(write_keys(at29c256));
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(screen_has(wait_screen(3 + at29c256), "nvRAM data save FAILED!!!"));
    // One burst given up after one to two seconds, its 50 ms and the 50 ms
    // after the write, and the little the start-up and the list took.
    const std::uint64_t now = machine::sim::sim_status(*machine)->now_ns;
    // The lower limit is one second for the burst plus twice 50 ms. The upper one is two seconds
    // plus the same 100 ms, with 50 ms left for start-up and the list.
    EXPECT_GT(now, 1'100'000'000u);
    EXPECT_LT(now, 2'150'000'000u);
}

TEST_F(WriteToDevice, EscInThePartListWritesNothing) {
    open_described(machine_with({t720x_board("24C02")}));
    keys({key::of_char('w'), key::enter, key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    // The four waits are main menu, device list, part list and main menu: Esc in the part list
    // goes straight back to the main menu, not to the device list.
    ASSERT_EQ(wait_count(), 4u);
    EXPECT_TRUE(screen_has(wait_screen(3), "[ Main Menu ]"));
    EXPECT_TRUE(screen_has(wait_screen(3), "Welcome to the Keldmont Corp's"));
    EXPECT_EQ(nvram(), std::vector<std::uint8_t>(256, 0xFF));
}

// Keeps what the display showed when each burst began.
class BurstWatch final : public test_support::ForwardingMachine {
public:
    // Keeps references to both arguments, so the machine and the display must outlive the watch.
    BurstWatch(machine::Machine& inner, const screen::HeadlessDisplay& display)
        : ForwardingMachine(inner), display_(display) {}
    // The index is the number of the burst, counted from 0.
    std::vector<screen::TextScreen> shown;
    // Interrupts are turned off once at the start of a burst, which makes this call the place to
    // count them. The screen is copied before the call is passed on.
    void disable_interrupts() override {
        shown.push_back(display_.last());
        ForwardingMachine::disable_interrupts();
    }

private:
    const screen::HeadlessDisplay& display_;
};

TEST_F(WriteToDevice, ProgressIsShownBetweenBurstsAndGoneBeforeTheResult) {
    open_described(machine_with({t720x_board("24C02")}));
    BurstWatch watch(*machine, display);
    keys(write_keys(c24c02));
    // The program reaches the board through the watch, which passes its calls on to the simulated
    // machine.
    ASSERT_EQ(run_promkit({}, &watch), 0);
    // This part takes one byte per burst, so 128 bytes make 128 bursts and burst n begins with n
    // bytes done.
    ASSERT_EQ(watch.shown.size(), 128u);
    for (const std::size_t burst : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{127}}) {
        SCOPED_TRACE(burst);
        const screen::TextScreen& s = watch.shown[burst];
        EXPECT_EQ(s.text(10, 22, 36), "\xDA" + std::string(8, '\xC4') + "[ Writing nvRAM ]" + std::string(9, '\xC4') +
                                          "\xBF");
        char count[40];
        std::snprintf(count, sizeof count, "%5zu of   128 bytes written", burst);
        EXPECT_TRUE(screen_has(s, count)) << s.dump();
        // The bar has 30 cells and rounds down: burst 1 fills 0, burst 64 fills 15 and burst 127
        // fills 29.
        const int done = static_cast<int>(burst * 30 / 128);
        EXPECT_EQ(s.text(13, 25, 30), std::string(static_cast<std::size_t>(done), '\xDB') +
                                          std::string(static_cast<std::size_t>(30 - done), '\xB0'));
        EXPECT_TRUE(attrs_are(s, 10, 22, 36, 0x1B));
        EXPECT_EQ(s.at(15, 22).ch, 0xC0);
        EXPECT_TRUE(attrs_are(s, 16, 24, 36, 0x07)) << "its shadow";
    }
    const screen::TextScreen& result = wait_screen(3 + c24c02);
    EXPECT_TRUE(screen_has(result, "nvRAM data saved"));
    EXPECT_FALSE(screen_has(result, "[ Writing nvRAM ]"));
    EXPECT_FALSE(screen_has(result, "bytes written"));
    // The progress window must not come back with the main menu either.
    EXPECT_FALSE(screen_has(wait_screen(4 + c24c02), "bytes written"));
}

TEST_F(WriteToDevice, AnExpansionRomImageFromAFileFillsAnAt29c256) {
    // 32 KB with something at every address and an image of its own at 40h.
    std::vector<std::uint8_t> rom(32768);
    // i * 11 alone repeats every 256 bytes. Adding i >> 9 makes the 512-byte stretches differ, so
    // byte 0 holds 0 and byte 512 holds 1, and data written to the wrong stretch is noticed.
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 11 + (i >> 9));
    core::ConfigImage image = core::default_image;
    // An ID unlike the default's shows after power-on that the image came from the file.
    image.device_id = 0x7299;
    const core::ImageBytes b = core::image_bytes(image);
    std::copy(b.begin(), b.end(), rom.begin() + 0x40);
    write_file(folder.path() / "ROM.BIN", rom);

    // The key list below sends no Down in the part list, so it relies on AT29C256 being the first
    // part of the table.
    open_described(machine_with({t720x_board("AT29C256")}));
    BurstWatch watch(*machine, display);
    // Load the file (the last entry of the picker), then write it.
    keys({key::of_char('l'), key::of_char('f'), key::end, key::enter, key::space, key::of_char('w'), key::enter,
          key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit({}, &watch), 0);
    ASSERT_EQ(wait_count(), 10u);
    EXPECT_TRUE(screen_has(wait_screen(4), "Binary File Loaded"));
    EXPECT_TRUE(screen_has(wait_screen(8), "nvRAM data saved"));
    // 32768 bytes in 512 bursts are 64 bytes a page, so burst 256 begins with 256 * 64 = 16384
    // bytes done.
    ASSERT_EQ(watch.shown.size(), 512u) << "one burst a page";
    EXPECT_TRUE(screen_has(watch.shown[256], "16384 of 32768 bytes written"));
    // Loading the file raised the valid length from 128, and that length decides how much is
    // written.
    EXPECT_EQ(state.NvramContent.valid_length, 32768u);
    EXPECT_EQ(nvram(), rom);
    power_on_again();
    EXPECT_EQ(board_ids(), 0x72994B4Cu);
}

TEST_F(WriteToDevice, HelpInBothListsIsTheCommandsOwn) {
#ifndef PROMKIT_HELP_FILE
    GTEST_SKIP() << "built without the help file";
#else
    std::filesystem::copy_file(PROMKIT_HELP_FILE, folder.path() / "PROMKIT.HLP");
#endif
    open_described(machine_with({t720x_board("24C02")}));
    // Esc closes the help and returns to the list it was opened from. The eight waits are main
    // menu, device list, help, device list, part list, help, part list and main menu.
    keys({key::of_char('w'), key::f1, key::esc, key::enter, key::f1, key::esc, key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 8u);
    EXPECT_TRUE(screen_has(wait_screen(2), "Writes the image into the nvRAM of a board"));
    EXPECT_TRUE(screen_has(wait_screen(3), "[ Select PCI Device ]"));
    EXPECT_TRUE(screen_has(wait_screen(5), "Writes the image into the nvRAM of a board"));
    EXPECT_TRUE(screen_has(wait_screen(6), "[ Choose nvRAM device ]"));
    EXPECT_FALSE(screen_has(wait_screen(6), "[ Help ]"));
}

}  // namespace
}  // namespace builder::testing
