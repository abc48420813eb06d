#pragma once
// The file picker.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/pick_list.h"

namespace kit {

// Gets a file's full path; non-zero shows the file in the picker.
using FileFilter = std::function<int(const std::string& path)>;

// Opens a window at the rectangle and lists the directory of the
// search path ("*.*", "/some/dir/*.HEX"; a relative one counts from the
// current directory): the directory above as "../", its sub-directories as
// "name/", and the files that match the search path's pattern (without
// regard to case) and that the filter accepts; at most 500 entries, sorted,
// directories first. Enter on a directory lists that one, with the same
// pattern; Enter on a file chooses it. With the title flag the window's
// title shows the search path in force. A directory that cannot be read is
// reported in an error box.
//
// The chosen file's full path; nothing after Esc (kit_error 1), when the
// directory of the search path cannot be read (26) or holds nothing to
// show (24), or when the window cannot open.
std::optional<std::string> pick_file(int top, int left, int bottom, int right, int box_type,
                                     std::uint32_t attributes, std::uint8_t bar_attr, bool title,
                                     std::string_view search_path, ListOpenRoutine open_routine = {},
                                     FileFilter filter = {});

}  // namespace kit
