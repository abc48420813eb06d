#pragma once
// Turns a help source text into a help file (the source format is described
// in kit/README.md). Everything is checked before a byte is
// produced, so a source with errors gives no file at all.
#include <string>
#include <string_view>
#include <vector>

#include "posix/result.h"

namespace kit {

// What the help window shows of a page: its interior is 17 rows of 62
// columns, and as every line ends with a line feed, a 17th line pushes the
// first out of view.
inline constexpr int help_window_columns = 62;
inline constexpr int help_page_rows = 16;

// How many columns a text line takes in the help window, carets resolved
// (a line of a HelpPage): TAB goes to the next stop of 8, ESC "A" and its
// attribute take none, backspace and CR move back. More than
// help_window_columns means the line wraps.
int help_line_columns(std::string_view shown);

struct HelpCompileOptions {
    // Names the source in messages: "NAME:LINE: error: ...".
    std::string source_name = "help source";
    // Off: the source is UTF-8 and each character becomes its code page 437
    // byte. On: the source bytes are code page 437 already.
    bool source_is_cp437 = false;
};

struct CompiledHelp {
    std::string help_file;  // the file's bytes
    // Things worth a look that still make a usable file, one message each,
    // in the form "NAME:LINE: warning: ...".
    std::vector<std::string> warnings;
};

// The help file, or every message about the source, one a line: each error
// "NAME:LINE: error: ..." (without ":LINE" for the source as a whole), after
// any warnings.
posix::Result<CompiledHelp> compile_help_source(std::string_view source, const HelpCompileOptions& options = {});

}  // namespace kit
