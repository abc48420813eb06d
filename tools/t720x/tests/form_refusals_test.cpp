// Every value a promkit form refuses, `t720x image set` refuses too, with
// the form's message: each case is typed into its field in promkit on a
// headless display and given to image set on an image file of the same
// default image.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder/promkit.h"
#include "builder/state.h"
#include "kit/video.h"
#include "machine/sim/sim_machine.h"
#include "screen/headless_display.h"
#include "screen/keys.h"
#include "testing/program_run.h"
#include "testing/screen_checks.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {
namespace {

namespace key = screen::key;
using Keys = std::vector<std::uint16_t>;

// A text typed into a form's field, and the setting that gives image set
// the same value.
struct Case {
    const char* field;
    Keys to_field;  // from the main menu to the field, its value not yet replaced
    const char* typed;
    const char* setting;
    bool refused;
};

Keys registers_field(int tabs) {
    Keys k = {key::of_char('e'), key::of_char('o')};
    k.insert(k.end(), static_cast<std::size_t>(tabs), key::tab);
    return k;
}

Keys options_field(int tabs) {
    Keys k = {key::of_char('e'), key::of_char('s')};
    k.insert(k.end(), static_cast<std::size_t>(tabs), key::tab);
    return k;
}

// The size field of base address n, after choosing the type (its menu's
// quick-select letter): the memory form has it after the location and the
// prefetch question.
Keys size_field(int n, char type) {
    Keys k = {key::of_char('e'), key::of_char('b'), key::of_char(static_cast<char>('0' + n)), key::of_char(type)};
    if (type == 'm') k.insert(k.end(), {key::tab, key::tab});
    return k;
}

const Case cases[] = {
    {"vendor_id", registers_field(0), "FFFF", "vendor_id=FFFF", true},
    {"vendor_id", registers_field(0), "ffff", "vendor_id=ffff", true},
    {"vendor_id", registers_field(0), "12", "vendor_id=12", true},
    {"vendor_id", registers_field(0), "FFFE", "vendor_id=FFFE", false},
    {"device_id", registers_field(1), "123", "device_id=123", true},
    {"device_id", registers_field(1), "FFFF", "device_id=FFFF", false},
    // The form ignores the G, leaving one digit of two.
    {"revision_id", registers_field(2), "G1", "revision_id=G1", true},
    {"base_class", registers_field(3), "07", "base_class=07", true},
    {"base_class", registers_field(3), "7", "base_class=7", true},
    {"base_class", registers_field(3), "02", "base_class=02", false},
    // The default image's base class FFh has only sub-class 00h.
    {"subclass", registers_field(4), "01", "subclass=01", true},
    {"prog_if", registers_field(5), "A", "prog_if=A", true},
    {"latency_timer", registers_field(6), "0C", "latency_timer=0C", true},
    {"latency_timer", registers_field(6), "F8", "latency_timer=F8", false},
    {"multi_function", registers_field(7), " ", "multi_function= ", true},
    {"interrupt_line", registers_field(9), "F", "interrupt_line=F", true},
    {"interrupt_pin", registers_field(10), "5", "interrupt_pin=5", true},
    {"interrupt_pin", registers_field(10), "9", "interrupt_pin=9", true},
    {"interrupt_pin", registers_field(10), "4", "interrupt_pin=4", false},
    {"min_grant", registers_field(11), "1", "min_grant=1", true},
    {"expansion_rom", registers_field(13), "FFFFF800", "expansion_rom=FFFFF800", true},
    {"expansion_rom", registers_field(13), "fffff80", "expansion_rom=fffff80", true},
    {"expansion_rom", registers_field(13), "ffff8001", "expansion_rom=ffff8001", false},
    {"bus_master_by_add_on", options_field(0), " ", "bus_master_by_add_on= ", true},
    {"wrfifo_enables_bpclk", options_field(2), " ", "wrfifo_enables_bpclk= ", true},
    {"wrfifo_enables_bpclk", options_field(2), "y", "wrfifo_enables_bpclk=y", false},
    {"bar1 memory size", size_field(1, 'm'), "3FFFFFF8", "bar1=memory:0x3FFFFFF8", true},
    {"bar1 memory size", size_field(1, 'm'), "3FFFFFF1", "bar1=memory:0x3FFFFFF1", true},
    {"bar1 memory size", size_field(1, 'm'), "3FFF", "bar1=memory:0x3FFF", true},
    {"bar1 memory size", size_field(1, 'm'), "3FFFFFF0", "bar1=memory:0x3FFFFFF0", false},
    {"bar4 memory size", size_field(4, 'm'), "3FFFFFF0", "bar4=memory:16", false},
    {"bar2 I/O size", size_field(2, 'i'), "3FFFFFFC", "bar2=io:0x3FFFFFFC", true},
    {"bar2 I/O size", size_field(2, 'i'), "3FFFFFF9", "bar2=io:8", false},
};

class FormRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        const auto description = folder.path() / "machine" / machine::sim::description_file_name;
        std::filesystem::create_directories(description.parent_path());
        std::ofstream(description) << nlohmann::json{{"devices", nlohmann::json::array()}}.dump();
        auto opened = machine::sim::open_sim_machine(description);
        ASSERT_TRUE(opened) << opened.error();
        machine = std::move(opened).value();
        ASSERT_EQ(run({"image", "new", image_file()}).status, 0);
    }
    void TearDown() override {
        kit::reset();
        builder::reset_state();
    }

    std::string image_file() const { return (folder.path() / "board.bin").string(); }

    // The screen once promkit has taken the text and the cursor has tried
    // to leave the field, and the beeps until then.
    struct Left {
        screen::TextScreen screen;
        unsigned beeps_before = 0;
    };
    Left leave_field(const Case& c) {
        screen::HeadlessDisplay display;
        display.record_key_waits(true);
        Keys k = c.to_field;
        const Keys text = key::of_text(c.typed);
        k.insert(k.end(), text.begin(), text.end());
        const std::size_t before_leaving = k.size();
        k.push_back(key::tab);
        // Out of whatever is open: the error box, the form, the menus.
        k.insert(k.end(), 8, key::esc);
        display.add_keys(k);
        const char* argv[] = {"promkit"};
        const int status = test_support::run_program([&] { builder::promkit_main(display, *machine, 1, argv); });
        EXPECT_EQ(status, 0);
        const auto& waits = display.key_wait_screens();
        if (waits.size() <= before_leaving + 1) {
            ADD_FAILURE() << "promkit ended before the field was left";
            return {};
        }
        return {waits[before_leaving + 1], waits[before_leaving].beeps()};
    }

    test_support::CurrentFolder folder;
    std::unique_ptr<machine::Machine> machine;
};

TEST_F(FormRefusals, ImageSetRefusesWhatTheFormRefusesWithItsMessage) {
    const Bytes before = file_bytes(image_file());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        const Left left = leave_field(c);
        const bool error_box = test_support::screen_has(left.screen, "[ Error ]");
        const bool beeped = left.screen.beeps() > left.beeps_before;
        EXPECT_EQ(error_box || beeped, c.refused) << "the form\n" << left.screen.dump();

        write_bytes(image_file(), before);
        const ToolRun set = run({"image", "set", image_file(), c.setting});
        EXPECT_EQ(set.status, c.refused ? 1 : 0) << set.err;
        if (!c.refused) continue;
        EXPECT_EQ(file_bytes(image_file()), before);
        // "t720x: FILE: NAME: message; nothing written"
        const std::string prefix = "t720x: " + image_file() + ": ";
        ASSERT_EQ(set.err.rfind(prefix, 0), 0u) << set.err;
        const std::string said = set.err.substr(set.err.find(": ", prefix.size()) + 2);
        const std::string message = said.substr(0, said.find("; nothing written"));
        // Where the form says why, image set says the same; where it only
        // beeps (the mask), image set has its own words for it.
        if (error_box) {
            EXPECT_TRUE(test_support::screen_has(left.screen, message)) << message << "\n" << left.screen.dump();
        }
    }
}

}  // namespace
}  // namespace t720x::testing
