#pragma once
// Turns a help source text into a help file (the source format is described
// in kit/README.md). Everything is checked before a byte is
// produced, so a source with errors gives no file at all.
#include <string>
#include <string_view>
#include <vector>

#include "posix/result.h"

namespace kit {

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
