#pragma once
// The name in the save form. The field is narrower than many a path, and a
// cut path would save somewhere the user never chose: the field shows the
// name relative to the current directory when that is shorter, and a name
// that still does not fit shows its end behind a leading "...", which keeps
// standing for the start of the name until the user types it over.
#include <cstddef>
#include <filesystem>
#include <string>

namespace builder {

// The field holds code page 437 text; a name's UTF-8 characters are shown
// as their code page 437 glyphs and turned back when the name is read, and
// a start holding characters the field cannot hold (no glyph, or refused in
// file names) stays behind the "..." as a start too long for it does.
struct ShownFileName {
    std::string text;    // what the field starts with
    std::string hidden;  // what its leading "..." stands for; empty when the name is whole
    bool unshowable = false;  // the start is hidden for its characters, not its length
};

inline constexpr std::string_view hidden_name_mark = "...";

ShownFileName shown_file_name(const std::string& name, const std::filesystem::path& current_directory,
                              std::size_t width);

// The name the user chose: the field's text without its trailing blanks,
// with the hidden start put back when the text still begins with the mark.
std::string entered_file_name(const std::string& field_text, const ShownFileName& shown);

}  // namespace builder
