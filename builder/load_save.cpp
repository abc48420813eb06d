// The load and save commands, the save form and the file picker's filter.
#include "builder/load_save.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "builder/colours.h"
#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_save.h"
#include "builder/device_list.h"
#include "builder/help_categories.h"
#include "builder/merge_with_file.h"
#include "builder/save_file_name.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/form.h"
#include "kit/help.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/pick_file.h"
#include "kit/prompts.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

using core::ImageFormat;

namespace {

constexpr std::size_t save_name_width = 59;
constexpr std::uint8_t save_field_idle = 0x7A;
constexpr std::uint8_t save_field_current = 0x7F;

// The load-location and save-method menus: a window of their own with
// three items in a column, the help fall-back pushed while it is open. The
// chosen tag, or -1 after Esc.
struct MenuChoice {
    int row;
    const char* text;
    char quick_select;
    int tag;
    int help_category;
};

struct ChoiceMenu {
    int left, right;
    std::string_view title;
    int column;
    MenuChoice items[3];
};

int run_choice_menu(const ChoiceMenu& menu, int initial) {
    kit::help_push(help::load_save_menu);
    open_framed_window(8, menu.left, 16, menu.right, menu.title);
    kit::menu_begin_in_window();
    for (const MenuChoice& item : menu.items) {
        kit::menu_item(item.row, menu.column, item.text, item.quick_select, item.tag, 0, {}, 0, item.help_category);
    }
    kit::menu_end(initial, kit::menu_column, 0, 6, colour_frame, colour_hot, 0, colour_bar);
    const int chosen = kit::menu_run();
    if (chosen == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    kit::close_window();
    kit::help_drop();
    return chosen;
}

constexpr ChoiceMenu load_location_menu{26, 53, "[ Select Load Location ]", 8,
                                        {{1, "PCI Device", 'D', load_location::pci_device, help::load_from_device},
                                         {3, "File", 'F', load_location::file, help::load_from_file},
                                         {5, "Exit Menu", 'x', load_location::exit_menu, help::exit_menu}}};

constexpr ChoiceMenu save_method_menu{23, 56, "[ Select Save Method ]", 3,
                                      {{1, "Save to File", 'S', save_method::save_to_file, help::save_memory_image},
                                       {3, "Merge with File", 'M', save_method::merge_with_file, help::merge_with_file},
                                       {5, "Exit Menu", 'x', save_method::exit_menu, help::exit_menu}}};

// Commands hide the main menu while they run and show it again after (not
// on the way out of the program: its end leaves the screen to itself).
void hide_main_menu() { hide_window_of(state.main_menu_window); }

void show_main_menu() { kit::unhide_window(state.main_menu_window); }

int choose_load_location() {
    if (state.PciDeviceCount == 0) return load_location::file;
    return run_choice_menu(load_location_menu, state.load_location);
}

std::string current_directory() {
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

// The save form; false after Esc. `name` and `type` get the fields' texts.
bool run_save_form(const ShownFileName& shown, std::string& name, std::string& type) {
    open_framed_window(10, 1, 16, 77, "[ Enter Save Filename ]");
    kit::print_on_border(" [Esc]=Abort ", kit::border_bottom, 32, colour_frame);
    kit::form_begin(save_field_idle, save_field_current);
    kit::print_at(1, 1, colour_window, "Save Filename");
    // The name keeps the case it is typed in: on this system the case is
    // part of which file a name means.
    kit::form_field(1, 15, name, std::string(save_name_width, 'F'), kit::field_plain, kit::start_after_text, {},
                    help::save_file_name);
    kit::print_at(3, 1, colour_window, "File Type (");
    kit::print_at(3, 12, colour_hot, "B");
    kit::print_at(3, 13, colour_window, "inary or Intel ");
    kit::print_at(3, 28, colour_hot, "H");
    kit::print_at(3, 29, colour_window, "ex)");
    kit::form_field(3, 33, type, "<BHbh>", kit::field_upper, kit::start_after_text, check_file_type,
                    help::save_file_type);
    if (!shown.hidden.empty()) {
        kit::print_at(4, 1, colour_hot,
                      shown.unshowable ? "The name has characters the field cannot hold: \"...\" stands for its start"
                                       : "The name is too long to show whole: \"...\" stands for its start");
    }
    const int result = kit::form_run();
    kit::close_window();
    if (result == -1) error_exit(exit_code::kit_failure);
    return result == 0;
}

}  // namespace

void load_memory_image() {
    hide_main_menu();
    const int chosen = choose_load_location();
    if (chosen >= 0) state.load_location = chosen;
    if (chosen == load_location::pci_device) {
        load_from_device();
    } else if (chosen == load_location::file) {
        load_from_file();
    }
    show_main_menu();
}

void load_from_file() {
    // The picker's text is recorded in the picker's own window (its open
    // routine runs with that window active), so that it goes when the
    // picker closes, and the category in force before it comes back.
    // Recorded in the window under the picker, it would become current
    // again on every later screen over that window for the rest of the run.
    kit::help_push_current();
    const auto chosen = kit::pick_file(7, 10, 22, 70, kit::box_double, kit::attribute_pair(colour_frame, colour_window),
                                       colour_bar, true, "*.*",
                                       [] {
                                           add_shadow();
                                           kit::help_set_category(help::load_file_picker);
                                       },
                                       image_file_filter);
    kit::help_pop();
    if (!chosen) return;
    state.ImageFileName = *chosen;
    state.ConfigImageBackup = state.ConfigImage;
    const auto loaded = core::load_image_file(*chosen, state.NvramContent.bytes);
    if (!loaded) {
        kit::error_box(loaded.error());
        state.NvramContent.valid_length = core::initial_valid_length;
        state.ConfigImage = state.ConfigImageBackup;
        return;
    }
    // The block always holds the image's place: it is 128 bytes at least.
    if (auto image = core::copy_image_out_of(state.NvramContent)) state.ConfigImage = *image;
    state.NvramContent.valid_length = loaded->length;
    wdisp_message(loaded->format == ImageFormat::intel_hex ? "Intel Hex File Loaded" : "Binary File Loaded");
    // The load takes a damaged record as it reads, as it always has; left
    // unsaid, a flipped digit would pass as the image the user meant.
    if (loaded->format == ImageFormat::intel_hex) {
        if (const auto warning = core::hex_load_warning(loaded->faults)) kit::error_box(*warning);
    }
}

void save_memory_image() {
    hide_main_menu();
    const int chosen = run_choice_menu(save_method_menu, save_method::save_to_file);
    if (chosen == save_method::save_to_file) {
        save_to_file();
    } else if (chosen == save_method::merge_with_file) {
        merge_with_file();
    }
    kit::hide_cursor();
    show_main_menu();
}

void save_to_file() {
    const ShownFileName shown = shown_file_name(state.ImageFileName, current_directory(), save_name_width);
    std::string name = shown.text;
    std::string type = "H";
    if (!run_save_form(shown, name, type)) return;
    state.ImageFileName = entered_file_name(name, shown);
    (void)core::copy_image_into(state.NvramContent, state.ConfigImage);
    const bool binary = std::toupper(static_cast<unsigned char>(type[0])) == 'B';
    const std::span<const std::uint8_t> content(state.NvramContent.bytes.data(),
                                                std::min(state.NvramContent.valid_length, state.NvramContent.capacity()));
    const auto saved =
        core::save_image_file(state.ImageFileName, binary ? ImageFormat::binary : ImageFormat::intel_hex, content);
    if (!saved) {
        kit::error_box(saved.error());
        return;
    }
    wdisp_message(binary ? "Binary File Saved" : "Intel Hex File Saved");
}

int image_file_filter(const std::string& path) {
    std::string extension = std::filesystem::path(path).filename().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension == ".BIN" || extension == ".HEX" ? 1 : 0;
}

int check_file_type(const std::string& text) {
    const char first = text.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (first == 'B' || first == 'H') return 0;
    kit::error_box("Filetype must be a B (Binary) or a H (Hex)");
    return 1;
}

}  // namespace builder
