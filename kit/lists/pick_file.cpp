// The file picker: a pick list of a directory's entries that moves through
// the directory tree until a file is chosen.
#include "kit/pick_file.h"

#include <algorithm>
#include <new>
#include <vector>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/lists/pick_file_listing.h"
#include "kit/lists/pick_list_view.h"
#include "kit/prompts.h"
#include "kit/window.h"
#include "screen/cp437.h"

namespace kit {

namespace {

// A name as the screen can show it: UTF-8 turned into code page 437, with
// '?' for what it cannot show and for bytes that are no UTF-8.
std::string shown_name(std::string_view name) {
    // Each character ends up as one byte here, so size() also counts screen columns, which
    // title_of relies on.
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and up gives length 0, and so
        // a '?'.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The lead byte gives the top bits and each further byte six more: C3 A9 starts as 3 and
        // becomes 3 << 6 | 0x29 = 0xE9.
        char32_t u = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the name is not whole, which also keeps the loop below
        // from reading past the end.
        bool whole = length > 0 && i + static_cast<std::size_t>(length) <= name.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) whole = false;
            u = u << 6 | (next & 0x3F);
        }
        if (!whole) {
            shown.push_back('?');
            // One byte is skipped, not the length the lead byte claimed, so that a good character
            // inside a broken sequence still shows.
            ++i;
            continue;
        }
        shown.push_back(u < 0x20 || u == 0x7F ? '?' : static_cast<char>(screen::unicode_to_cp437(u)));
        i += static_cast<std::size_t>(length);
    }
    return shown;
}

// The search path as a window title, losing its beginning when the border
// is too short for it.
std::string title_of(const std::string& search_path, int room) {
    const std::string shown = shown_name(search_path);
    // Four columns go to "[ " and " ]". With a room of 20, fits is 16, and a path of 30 characters
    // shows as "..." and its last 13.
    const auto fits = static_cast<std::size_t>(std::max(0, room - 4));
    if (shown.size() <= fits) return "[ " + shown + " ]";
    // The dots alone would fill the space, so there is no title at all.
    if (fits <= 3) return "";
    return "[ ..." + shown.substr(shown.size() - (fits - 3)) + " ]";
}

void report_unreadable(const std::string& directory, const std::error_code& error) {
    error_box("Cannot read the directory\n" + shown_name(directory) + "\n" + error.message());
}

// What stays the same while the picker moves from directory to directory; the directory and its
// listing are run's own.
struct Picker {
    int handle = 0;
    bool title = false;
    std::uint8_t border_attr = 0x07;
    ListLook look;
    FileFilter filter;
    std::string pattern;

    void show_title(const std::string& directory) {
        if (!title) return;
        // Looked up afresh each time, as the open routine may have closed or moved the window.
        const std::optional<WindowPosition> where = find_window(handle);
        if (!where) return;
        set_window_title(title_of(path_in(directory, pattern), where->right - where->left - 1), title_centred, border_attr);
    }

    // Shows one directory per pass until a file is chosen or Esc is pressed. The directory and its
    // listing change together, and only once the new one has been read.
    std::optional<std::string> run(std::string directory, Listing listing) {
        // The bar starts below "..", so that Enter does not lead straight back up, unless ".." is
        // the sole entry.
        int initial = listing.entries.size() > 1 && listing.entries[0].name == ".." ? 1 : 0;
        for (;;) {
            show_title(directory);
            std::vector<std::string> texts;
            for (const FileEntry& entry : listing.entries) {
                texts.push_back(shown_name(entry.name) + (entry.directory ? "/" : ""));
            }
            // The texts are in the order of the entries, so the index chosen serves for both.
            const int chosen = run_list_view(texts, initial, look);
            if (chosen < 0) {
                set_error(err::escape);
                return std::nullopt;
            }
            // A copy, since the listing is replaced below while the entry's name is still needed.
            const FileEntry entry = listing.entries[static_cast<std::size_t>(chosen)];
            if (!entry.directory) {
                set_error(err::none);
                return path_in(directory, entry.name);
            }
            const std::string came_from = directory;
            const std::string next = entry.name == ".." ? parent_of(directory) : path_in(directory, entry.name);
            Listing next_listing = list_directory(next, pattern, filter);
            // The old directory and listing are still in place, so the list comes back with the
            // bar on the entry that failed.
            if (next_listing.error) {
                report_unreadable(next, next_listing.error);
                initial = chosen;
                continue;
            }
            directory = next;
            listing = std::move(next_listing);
            initial = listing.entries.size() > 1 && listing.entries[0].name == ".." ? 1 : 0;
            if (entry.name == "..") {
                // Back up, the bar goes to the directory just left.
                const std::string left_name = came_from.substr(came_from.rfind('/') + 1);
                // Coming up from "/work/src", the bar goes to "src". A directory that is not
                // listed, such as a hidden one, leaves the bar at its usual start.
                for (std::size_t i = 0; i < listing.entries.size(); ++i) {
                    if (listing.entries[i].directory && listing.entries[i].name == left_name) initial = static_cast<int>(i);
                }
            }
        }
    }
};

}  // namespace

// Gives the chosen file's path, or nothing with the reason in the error code. Of the attributes,
// the lowest byte colours the border and bits 16 to 23 the texts: 0x0017001F means border 0x1F,
// texts 0x17.
std::optional<std::string> pick_file(int top, int left, int bottom, int right, int box_type,
                                     std::uint32_t attributes, std::uint8_t bar_attr, bool title,
                                     std::string_view search_path, ListOpenRoutine open_routine, FileFilter filter) {
    try {
        const SearchPath where = split_search_path(search_path);
        // Read before the window is opened, so that a bad path or an empty result puts no list
        // window on the screen.
        Listing listing = list_directory(where.directory, where.pattern, filter);
        if (listing.error) {
            report_unreadable(where.directory, listing.error);
            set_error(err::path_invalid);
            return std::nullopt;
        }
        // This happens at "/" alone; any other directory has at least "..".
        if (listing.entries.empty()) {
            set_error(err::no_files_matched);
            return std::nullopt;
        }
        Picker picker;
        picker.title = title;
        picker.border_attr = static_cast<std::uint8_t>(attributes & 0xFF);
        picker.look = ListLook{static_cast<std::uint8_t>(attributes >> 16 & 0xFF), bar_attr};
        picker.filter = std::move(filter);
        picker.pattern = where.pattern;
        picker.handle = open_window(top, left, bottom, right, box_type, picker.border_attr, picker.look.text_attr);
        if (picker.handle == 0) return std::nullopt;
        // Run sets the title too, but here it is already in place when the open routine runs.
        picker.show_title(where.directory);
        if (open_routine) open_routine();
        if (!list_window_on_top(picker.handle)) return std::nullopt;
        std::optional<std::string> chosen = picker.run(where.directory, std::move(listing));
        // Kept across the closing, so that the caller gets the outcome of the run and not that of
        // the closing.
        const int error = state.error;
        close_list_window(picker.handle);
        set_error(error);
        return chosen;
    } catch (const std::bad_alloc&) {
        set_error(err::no_memory);
        return std::nullopt;
    }
}

}  // namespace kit
