// The help window: the category in force, its pages and their
// cross-references, read from the help file while the window is open.
#include "kit/help/help_window.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/kit_state.h"
#include "kit/help/help_category.h"
#include "kit/help/help_engine.h"
#include "kit/help_compiler.h"
#include "kit/help_file.h"
#include "kit/hot_keys.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace kit {

namespace {

constexpr int help_top = 3;
constexpr int help_left = 8;
constexpr int help_bottom = 21;
constexpr int help_right = 71;
// The help compiler warns of lines and pages that do not fit this window;
// it must measure against the window as it is.
static_assert(help_right - help_left - 1 == help_window_columns);
static_assert(help_bottom - help_top - 1 == help_page_rows + 1);
constexpr std::string_view help_title = "[ Help ]";
// Counted from the window's left border.
constexpr int indicator_column = 52;
constexpr std::size_t indicator_width = 9;
constexpr std::string_view press_a_key = "\nPress a key to continue.";

// One opening of the help window.
struct HelpView {
    HelpSettings settings;  // a copy: the open routine may set help up anew
    std::uint8_t border_character = 0;
    // The caret state: a keyword left open on one line goes on into the
    // next line shown, whatever page or category that is.
    bool in_reference = false;
};

void write_message(const HelpView& view, const std::string& message) {
    set_text_colour(view.settings.text_attr);
    write_text(message + std::string(press_a_key));
    read_key();
}

// Where a help file was looked for, one place to a line, each as a full
// path. The old message named the file alone, which left a user whose help
// is missing (a program copied or installed without it) guessing where it
// should be; the places follow that message, which is kept as it was.
std::string places_looked_in(const std::vector<std::string>& places) {
    std::string text = "\nLooked for it in:";
    for (const std::string& place : places) {
        std::error_code failed;
        const std::filesystem::path full = std::filesystem::absolute(place, failed);
        text += "\n  " + (failed ? place : full.lexically_normal().string());
    }
    return text;
}

// Blank border characters where there is no page that way, so that on a
// one-page category the border looks plain.
std::string page_indicator(const HelpView& view, const HelpPage& page) {
    const bool earlier = page.number > 0;
    const bool later = !page.last;
    if (earlier && later) return "PgUp/PgDn";
    const std::string blanks(earlier || later ? indicator_width - 4 : indicator_width,
                             static_cast<char>(view.border_character));
    if (earlier) return blanks + "PgUp";
    if (later) return blanks + "PgDn";
    return blanks;
}

void draw_page_indicator(const HelpView& view, const HelpPage& page) {
    print_on_border(page_indicator(view, page), border_bottom, indicator_column, view.settings.window_attr);
}

// Blanks the interior in the window attribute, keeping the writing colour
// that the text so far has left.
void clear_in_window_attribute(const HelpView& view) {
    const std::uint8_t writing = active_window()->text_attr;
    set_text_colour(view.settings.window_attr);
    clear_window();
    set_text_colour(writing);
}

// The keys of the page work while the bar is on a cross-reference: each
// ends the menu with an Esc and is read again once the menu is gone. All of
// them go at the first one pressed, so that the queued Esc is an Esc.
void bind_page_keys(const std::vector<std::uint16_t>& keys) {
    for (std::uint16_t key : keys) {
        bind_hot_key(
            key,
            [key, keys] {
                for (std::uint16_t bound : keys) bind_hot_key(bound, {}, 0);
                queue_key(screen::key::esc);
                queue_key(key);
            },
            0);
    }
}

// The page's cross-references as a menu over their keywords; the keyword
// chosen with Enter, or nothing when the menu ended otherwise. A keyword the
// window cannot hold where it was counted (a long line, a page that
// scrolled) is left out of the menu.
std::optional<std::string> choose_reference(const HelpView& view, const HelpPage& page) {
    const Window* window = active_window();
    std::vector<const HelpCrossReference*> items;
    for (const HelpCrossReference& reference : page.references) {
        if (reference.line < window->interior_rows() &&
            reference.column + static_cast<int>(reference.keyword.size()) <= window->interior_columns()) {
            items.push_back(&reference);
        }
    }
    if (items.empty()) return std::nullopt;

    if (menu_begin_in_window() != 0) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HelpCrossReference& reference = *items[i];
        menu_item(reference.line, reference.column, reference.keyword, reference.keyword.front(),
                  static_cast<int>(i) + 1);
    }
    const HelpSettings& s = view.settings;
    menu_end(1, menu_any_arrow | menu_quick_select_moves_only | menu_marked_items, 0, 0, s.reference_attr, s.reference_attr,
             s.reference_attr, s.reference_bar_attr);

    const std::vector<std::uint16_t> page_keys = [&page] {
        std::vector<std::uint16_t> keys{screen::key::esc};
        if (page.number > 0) keys.push_back(screen::key::pgup);
        if (!page.last) keys.push_back(screen::key::pgdn);
        return keys;
    }();
    bind_page_keys(page_keys);
    int row = 0;
    int column = 0;
    read_cursor_in_window(row, column);
    const int tag = menu_run();
    for (std::uint16_t key : page_keys) bind_hot_key(key, {}, 0);
    // A message that follows goes after the page's text, not over it.
    move_cursor_in_window(row, column);
    if (tag <= 0) return std::nullopt;
    return items[static_cast<std::size_t>(tag) - 1]->keyword;
}

void show_category(HelpView& view, const HelpFile& file, std::int64_t category_start) {
    set_text_colour(view.settings.text_attr);
    HelpFile::PageStart at{0, category_start};
    for (;;) {
        const HelpPage page = file.read_page(at, view.in_reference);
        for (const std::string& line : page.lines) write_text(line);
        bool offer_references = !page.references.empty();
        std::optional<HelpFile::PageStart> next;
        while (!next) {
            draw_page_indicator(view, page);
            if (std::exchange(offer_references, false)) {
                if (const auto keyword = choose_reference(view, page)) {
                    if (const auto found = file.find_name(*keyword)) {
                        category_start = *found;
                    } else {
                        write_message(view, "Help category not found:  " + *keyword);
                    }
                    clear_window();
                    next = HelpFile::PageStart{0, category_start};
                    continue;
                }
            }
            const std::uint16_t key = read_key();
            if (key == screen::key::esc) {
                clear_key_queue();
                return;
            }
            if (key != screen::key::pgup && key != screen::key::pgdn) continue;
            const int target = page.number + (key == screen::key::pgdn ? 1 : -1);
            const HelpFile::PageStart reached = file.locate_page(category_start, target);
            if (reached.number == page.number) continue;
            clear_in_window_attribute(view);
            next = reached;
        }
        at = *next;
    }
}

// What the help window shows between its opening and its closing.
void show_contents(HelpView& view) {
    const int category = help_category_to_show();
    if (category == 0) {
        write_message(view, "No help category defined.");
        return;
    }
    const std::vector<std::string> places = help_file_places(view.settings.file_name, help_folders());
    std::optional<HelpFile> file;
    for (const std::string& place : places) {
        auto opened = HelpFile::open(place);
        if (opened) {
            file = std::move(*opened);
            break;
        }
    }
    if (!file) {
        write_message(view, "Help file not found:  " + view.settings.file_name + places_looked_in(places));
        return;
    }
    const auto start = file->find_category(category);
    if (!start) {
        write_message(view, "Help category not found:  " + std::to_string(category));
        return;
    }
    show_category(view, *file, *start);
}

// Puts back what the help key's handler changed, also when the program
// ends from inside the help window.
class Restore {
public:
    Restore() : category_(current_help_category()), hot_keys_(swap_hot_key_list({})) {}
    ~Restore() {
        swap_hot_key_list(std::move(hot_keys_));
        make_help_category_current(category_);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    int category_;
    HotKeyList hot_keys_;
};

}  // namespace

void show_help() {
    HelpView view;
    view.settings = state.help_settings;
    const Restore restore;
    const HelpSettings& s = view.settings;
    if (open_window(help_top, help_left, help_bottom, help_right, box_single, s.window_attr, s.window_attr) == 0) {
        return;
    }
    set_window_title(help_title, title_centred, s.window_attr);
    if (s.open_routine) s.open_routine();
    view.border_character = box_characters(box_single)->bottom;
    hide_cursor();
    show_contents(view);
    close_window();
    show_cursor();
}

}  // namespace kit
