// F1 in promkit with its own help file: each place shows its own text,
// long texts page with PgDn and PgUp, and cross-references lead on.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/help_categories.h"
#include "editor_fixture.h"
#include "kit/help_compiler.h"
#include "promkit_help_file.h"
#include "testing/sim_descriptions.h"

namespace builder::testing {
namespace {

// The help window's place on the screen: its interior from row 4 and
// column 9, 62 columns wide; the page indicator in its bottom border.
constexpr int help_first_row = 4;
constexpr int help_first_column = 9;
constexpr int help_columns = 62;
constexpr int indicator_row = 21;
constexpr int indicator_column = 60;
constexpr int indicator_width = 9;

const std::string border(5, '\xC4');
const std::string plain_indicator = border + std::string(4, '\xC4');
const std::string pgdn_indicator = border + "PgDn";
const std::string pgup_indicator = border + "PgUp";
const std::string both_indicator = "PgUp/PgDn";

// A place where F1 is pressed: the keys from the main menu to it, the
// category it makes current, the keys from it back to the main menu, and
// words the opening of its text speaks of.
struct Place {
    const char* place;
    Keys to;
    int category;
    Keys back;
    const char* mentions;
};

class PromkitHelp : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (!promkit_help_file) GTEST_SKIP() << "built without the help file";
        std::filesystem::copy_file(promkit_help_file, folder.path() / "PROMKIT.HLP");
        file = open_promkit_help();
        ASSERT_TRUE(file);
    }

    // The first line of a page of a category, as the help window shows it.
    std::string first_line(int category, int page = 0) const {
        const auto pages = category_pages(*file, category);
        if (static_cast<std::size_t>(page) >= pages.size() || pages[page].lines.empty()) {
            ADD_FAILURE() << "category " << category << " has no page " << page;
            return {};
        }
        return shown_line(pages[page].lines.front());
    }
    std::size_t page_count(int category) const { return category_pages(*file, category).size(); }

    static std::string help_row(const screen::TextScreen& s, int row) {
        return shown_line(s.text(help_first_row + row, help_first_column, help_columns));
    }
    static std::string indicator(const screen::TextScreen& s) {
        return s.text(indicator_row, indicator_column, indicator_width);
    }

    // Whether the first row of the help window speaks of `words`, in any
    // case. Texts mention their neighbours further on, so only the opening
    // tells which place a text is for.
    static bool opens_with_mention_of(const screen::TextScreen& s, std::string words) {
        auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        return lower(help_row(s, 0)).find(lower(std::move(words))) != std::string::npos;
    }

    // Runs promkit to the place, presses F1 there, and checks that the
    // help window shows the place's own text: not a fall-back, not a
    // message that there is none, and one that opens by naming what it is
    // about, so that a text filed under the wrong number is found too.
    void expect_own_text(const Place& p) {
        SCOPED_TRACE(p.place);
        const std::size_t first = wait_count();
        run(then({p.to, {key::f1, key::esc}, p.back, {key::esc}}));
        const std::size_t shown = wait_with("[ Help ]", first);
        EXPECT_EQ(help_row(wait_screen(shown), 0), first_line(p.category));
        EXPECT_TRUE(opens_with_mention_of(wait_screen(shown), p.mentions)) << p.mentions;
    }

    // A PC with one board, so that every command is there, and one image
    // file in the current folder for the pickers to list.
    void board_and_image_file() {
        auto opened = test_support::open_described(folder.path(),
                                                   test_support::machine_with({test_support::t720x_board("24C02")}));
        ASSERT_TRUE(opened) << opened.error();
        machine = std::move(opened).value();
        std::ofstream(folder.path() / "NVRAM.HEX") << ":00000001FF\r\n";
    }

    std::optional<kit::HelpFile> file;
};

TEST_F(PromkitHelp, ALongTextPagesWithPgDnAndPgUpAndShowsWhereItIs) {
    // The main menu's own text, shown on "Exit", which has none of its own.
    ASSERT_GE(page_count(help::main_menu), 3u);
    const int last = static_cast<int>(page_count(help::main_menu)) - 1;
    Keys script = {key::end, key::f1};
    script.insert(script.end(), static_cast<std::size_t>(last) + 1, key::pgdn);  // the last one goes nowhere
    script.insert(script.end(), static_cast<std::size_t>(last) + 1, key::pgup);
    run(then({script, {key::esc, key::esc}}));

    const std::size_t shown = wait_with("[ Help ]");
    auto page_at = [&](std::size_t n) { return wait_screen(shown + n); };
    // Waits: page 0, then each PgDn's page (the last twice), then each
    // PgUp's (the first twice).
    for (int step = 0; step <= 2 * last + 2; ++step) {
        const int page = step <= last + 1 ? std::min(step, last) : std::max(0, 2 * last + 1 - step);
        SCOPED_TRACE("wait " + std::to_string(step) + ", page " + std::to_string(page));
        const screen::TextScreen& s = page_at(static_cast<std::size_t>(step));
        EXPECT_EQ(help_row(s, 0), first_line(help::main_menu, page));
        EXPECT_EQ(indicator(s), page == 0 ? pgdn_indicator : page == last ? pgup_indicator : both_indicator);
    }
    EXPECT_FALSE(screen_has(page_at(static_cast<std::size_t>(2 * last + 3)), "[ Help ]"));
}

TEST_F(PromkitHelp, CrossReferenceLeadsFromOneBaseAddressFieldToAnother) {
    // Base address 1 as memory: the cursor starts in "Memory Location".
    // In its help the hot letter M moves the bar to the first keyword
    // beginning with it, "Memory Size"; Enter follows it.
    const Keys to_location = then({into_editor('b'), {key::of_char('1'), key::of_char('m')}});
    run(then({to_location, {key::f1, key::of_char('m'), key::enter, key::esc}, {key::esc, key::of_char('x')},
              out_of_edit_menu}));
    const std::size_t shown = wait_with("[ Help ]");
    const screen::TextScreen& location = wait_screen(shown);
    EXPECT_EQ(help_row(location, 0), first_line(help::memory_location));
    ASSERT_TRUE(screen_has(location, "Memory Size"));

    const screen::TextScreen& size = wait_screen(shown + 2);
    EXPECT_EQ(help_row(size, 0), first_line(help::memory_size));
    EXPECT_EQ(indicator(size), page_count(help::memory_size) > 1 ? pgdn_indicator : plain_indicator);
    // Esc closes the help window over the form, which is as it was.
    const screen::TextScreen& back = wait_screen(shown + 3);
    EXPECT_FALSE(screen_has(back, "[ Help ]"));
    EXPECT_TRUE(same_cells(back, wait_screen(shown - 1)));
}

TEST_F(PromkitHelp, EveryMenuItemAndEditorFieldShowsItsOwnText) {
    const Keys base_address_1_memory = then({into_editor('b'), {key::of_char('1'), key::of_char('m')}});
    const Keys base_address_1_io = then({into_editor('b'), {key::of_char('1'), key::of_char('i')}});
    const Keys out_of_base_address_form = {key::esc, key::of_char('x'), key::esc};
    const Place places[] = {
        {"Load Memory Image", {}, help::load_memory_image, {}, "read from a file"},
        {"Save Memory Image", {key::down}, help::save_memory_image, {}, "keeps the image"},
        {"Edit Memory Image", {key::down, key::down}, help::edit_memory_image, {}, "editors"},
        {"Display Memory Image", {key::end, key::up}, help::display_memory_image, {}, "sixteen double words"},
        {"Exit", {key::end}, help::main_menu, {}, "PROMKIT builds"},
        {"Edit Base Addresses", {key::of_char('e')}, help::edit_base_addresses, {key::esc}, "base addresses"},
        {"Edit Other Configuration Registers", {key::of_char('e'), key::down}, help::edit_other_config, {key::esc},
         "other configuration registers"},
        {"Edit Special Options", {key::of_char('e'), key::down, key::down}, help::edit_special_options, {key::esc},
         "option bits"},
        {"Exit Menu", {key::of_char('e'), key::end}, help::exit_menu, {key::esc}, "goes back"},
        {"Base Address 2", then({into_editor('b'), {key::down, key::down}}), help::base_address_item,
         {key::esc, key::esc}, "base address"},
        {"Base Address Type", then({into_editor('b'), {key::of_char('1')}}), help::base_address_type,
         {key::esc, key::of_char('x'), key::esc}, "disabled"},
        {"Memory Location", base_address_1_memory, help::memory_location, out_of_base_address_form, "place"},
        {"Prefetchable?", then({base_address_1_memory, {key::tab}}), help::prefetchable, out_of_base_address_form,
         "prefetched"},
        {"Memory Size", then({base_address_1_memory, times(2, key::tab)}), help::memory_size,
         out_of_base_address_form, "size of the region"},
        {"Pass Through Width", then({base_address_1_memory, times(3, key::tab)}), help::pass_through_width,
         out_of_base_address_form, "width"},
        {"I/O Memory Size", base_address_1_io, help::memory_size, out_of_base_address_form,
         "size of the region"},
        {"I/O Pass Through Width", then({base_address_1_io, {key::tab}}), help::pass_through_width,
         out_of_base_address_form, "width"},
        {"Bus Master Controlled by Add-on?", into_editor('s'), help::bus_master_by_addon, {key::esc, key::esc},
         "bus mastering"},
        {"RDFIFO pin as enable to BPCLK control?", then({into_editor('s'), {key::tab}}), help::rdfifo_bpclk,
         {key::esc, key::esc}, "RDFIFO"},
        {"WRFIFO pin as enable to BPCLK control?", then({into_editor('s'), times(2, key::tab)}), help::wrfifo_bpclk,
         {key::esc, key::esc}, "WRFIFO"},
    };
    for (const Place& p : places) expect_own_text(p);
}

// The fields of "[ Edit Other Configuration Registers ]", in form order.
TEST_F(PromkitHelp, EveryConfigurationRegisterFieldShowsItsOwnText) {
    const struct {
        int category;
        const char* mentions;
    } fields[] = {
        {help::vendor_id, "vendor ID"},
        {help::device_id, "device ID"},
        {help::revision_id, "revision ID"},
        {help::class_code, "base class"},
        {help::sub_class_code, "sub-class"},
        {help::programming_interface, "programming interface"},
        {help::latency_timer, "latency timer"},
        {help::multi_function, "multi-function"},
        {help::bist_capable, "self test"},
        {help::interrupt_line, "interrupt line"},
        {help::interrupt_pin, "interrupt pin"},
        {help::minimum_grant, "minimum grant"},
        {help::maximum_latency, "maximum latency"},
        {help::expansion_rom_size, "expansion ROM"},
    };
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i) {
        expect_own_text({fields[i].mentions, then({into_editor('o'), times(i, key::tab)}), fields[i].category,
                         {key::esc, key::esc}, fields[i].mentions});
    }
}

// Without a PCI device "Load Memory Image" goes straight to the file
// picker, which has a text of its own.
TEST_F(PromkitHelp, TheLoadFilePickerShowsItsOwnText) {
    std::ofstream(folder.path() / "NVRAM.HEX") << ":00000001FF\r\n";
    expect_own_text({"load file picker", {key::of_char('l')}, help::load_file_picker, {key::esc}, "file to load"});
    EXPECT_TRUE(screen_has(wait_screen(wait_with("[ Help ]") - 1), "NVRAM.HEX"));
}

TEST_F(PromkitHelp, TheLoadAndSaveDialogsShowTheirOwnTexts) {
    ASSERT_NO_FATAL_FAILURE(board_and_image_file());
    const Place places[] = {
        {"PCI Device", {key::of_char('l')}, help::load_from_device, {key::esc}, "nvRAM of a board"},
        {"File", {key::of_char('l'), key::down}, help::load_from_file, {key::esc}, "binary file"},
        {"load Exit Menu", {key::of_char('l'), key::end}, help::exit_menu, {key::esc}, "goes back"},
        {"load file picker", {key::of_char('l'), key::of_char('f')}, help::load_file_picker, {key::esc},
         "file to load"},
        {"Save to File", {key::of_char('s')}, help::save_memory_image, {key::esc}, "keeps the image"},
        {"Merge with File", {key::of_char('s'), key::down}, help::merge_with_file, {key::esc}, "image file"},
        {"save Exit Menu", {key::of_char('s'), key::end}, help::exit_menu, {key::esc}, "goes back"},
        {"Save Filename", {key::of_char('s'), key::enter}, help::save_file_name, {key::esc}, "name of the file"},
        {"file type", {key::of_char('s'), key::enter, key::tab}, help::save_file_type, {key::esc},
         "how the file is written"},
    };
    for (const Place& p : places) expect_own_text(p);
}

// The file picker's text belongs to the picker: once it has closed, the
// screens shown later over the same windows show their own texts, as they
// do before any load. Each load is left in another way: Esc, and a file.
TEST_F(PromkitHelp, AfterALoadFromFileEachLaterScreenShowsItsOwnText) {
    ASSERT_NO_FATAL_FAILURE(board_and_image_file());
    const Keys help = {key::f1, key::esc};
    const Keys load_left_with_esc = {key::of_char('l'), key::of_char('f'), key::esc};
    // The one file, chosen; its message waits for a key.
    const Keys load_a_file = {key::of_char('l'), key::of_char('f'), key::enter, key::space};
    for (const Keys& load : {load_left_with_esc, load_a_file}) {
        SCOPED_TRACE(load.size());
        const std::size_t first = wait_count();
        run(then({load,
                  {key::of_char('w')}, help, {key::enter}, help, {key::esc},  // device list, part list
                  {key::of_char('d')}, help, {key::space},                     // Display Memory Image
                  {key::of_char('s'), key::down, key::enter}, help, {key::esc, key::space},  // merge picker
                  {key::esc}}));
        std::size_t at = first;
        for (const int category : {help::write_to_device, help::write_to_device, help::display_memory_image,
                                   help::merge_with_file}) {
            SCOPED_TRACE(category);
            at = wait_with("[ Help ]", at);
            ASSERT_LT(at, wait_count());
            EXPECT_EQ(help_row(wait_screen(at), 0), first_line(category));
            at += 2;  // past the help window and the screen Esc leaves
        }
    }
}

}  // namespace
}  // namespace builder::testing
