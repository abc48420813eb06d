#pragma once
// Turns a help source text into a help file (see README.md for the source
// format). Everything is checked before a byte is produced, so a source with
// errors gives no file at all.
#include <string>
#include <string_view>
#include <vector>

namespace helpc {

struct Diagnostic {
    int line = 0;  // source line from 1; 0 for the source as a whole
    std::string message;
};

struct CompileOptions {
    // Off: the source is UTF-8 and each character becomes its code page 437
    // byte. On: the source bytes are code page 437 already.
    bool source_is_cp437 = false;
};

struct CompileResult {
    std::string help_file;  // the file's bytes; empty when there are errors
    std::vector<Diagnostic> errors;
    std::vector<Diagnostic> warnings;
    bool ok() const { return errors.empty(); }
};

CompileResult compile_help_source(std::string_view source, const CompileOptions& options = {});

}  // namespace helpc
