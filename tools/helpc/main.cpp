// helpc: compiles a help source text into a help file, or lists the index of
// a help file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "kit/help_compiler.h"
#include "kit/help_file.h"
#include "posix/replace_file.h"
#include "posix/file_size_signal.h"
#include "posix/shown_stream.h"
#include "posix/shown_text.h"

namespace {

// Goes to standard output with exit status 0 when asked for, and to standard error with status 2
// when the arguments fit no form.
constexpr const char* usage =
    "usage: helpc [--cp437] SOURCE OUTPUT   compile a help source into a help file\n"
    "       helpc --list FILE               list the index of a help file\n"
    "       helpc --version                 print the version\n"
    "\n"
    "  --cp437   the source is code page 437 text, not UTF-8\n";

// Takes the file in binary, so line ends and code page 437 bytes arrive unchanged. An empty file
// counts as read: inserting nothing sets the fail bit of `buffer`, not of `in`, so the result is
// true with `contents` empty.
bool read_whole_file(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return !in.bad();
}

// Gives the process's exit status: 0 once the output is in place, 1 for a source that cannot be
// read, does not compile or cannot be written out. Warnings go to `err` but leave the status at 0,
// and the output path is not touched until the compile has succeeded.
int compile(const std::string& source_path, const std::string& output_path, bool cp437, std::ostream& err) {
    std::string source;
    if (!read_whole_file(source_path, source)) {
        // Saved before anything is written to `err`, since stream output may itself change errno.
        const int reason = errno;
        err << "helpc: cannot read " << posix::shown_text(source_path) << ": " << std::strerror(reason) << '\n';
        return 1;
    }
    const auto compiled = kit::compile_help_source(source, {.source_name = source_path, .source_is_cp437 = cp437});
    if (!compiled) {
        err << posix::shown_text(compiled.error()) << '\n';
        return 1;
    }
    for (const std::string& warning : compiled->warnings) err << posix::shown_text(warning) << '\n';
    // The file appears whole or not at all, and what the name stands for
    // is what gets replaced: a link's target, never a device or a FIFO.
    if (const auto failed = posix::replace_file(output_path, compiled->help_file, posix::Backup::none)) {
        err << "helpc: cannot write " << posix::shown_text(failed->message) << '\n';
        // A non-empty name is a temporary file the failed replacement left behind. The error_code
        // overload keeps a removal that fails too from throwing after the real cause has been
        // reported.
        if (!failed->temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(failed->temporary, ignored);
        }
        return 1;
    }
    return 0;
}

// Prints one row for each index record; the widths 8, 10 and 5 in the formats below match the
// heading's columns.
int list(const std::string& path, std::ostream& out, std::ostream& err) {
    const auto opened = kit::HelpFile::open(path);
    if (!opened) {
        err << "helpc: cannot open " << posix::shown_text(opened.error()) << '\n';
        return 1;
    }
    const kit::HelpFile& file = *opened;
    if (!file.has_index()) {
        err << "helpc: " << posix::shown_text(path) << ": no \"*I\" line: not a help file\n";
        return 1;
    }
    out << "category  offset      pages  name\n";
    for (const kit::HelpIndexRecord& record : file.index()) {
        char line[64];
        std::snprintf(line, sizeof line, "%8d  %10ld  ", record.category,
                      static_cast<long>(record.offset));
        out << line;
        // A negative offset points at no text, so there are no pages to count; the dash is padded
        // to the five columns of a page number.
        if (record.offset < 0) {
            out << "    -";
        } else {
            // A page number past the end yields the category's last page, so asking for a very
            // high one finds it. Numbers start at 0: a category of two pages gives 1 and is listed
            // as 2.
            const auto last = file.locate_page(record.offset, 0x7FFF);
            std::snprintf(line, sizeof line, "%5d", last.number + 1);
            out << line;
        }
        out << "  " << posix::shown_text(record.name_text()) << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    posix::ignore_file_size_signal();
    // What helpc writes passes one escaping: a name from the command line or
    // from a help file reaches the terminal with its control characters
    // shown, never obeyed.
    posix::ShownStream out(std::cout);
    posix::ShownStream err(std::cerr, posix::message_word_limit);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "helpc " << settings::version << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == "--list") return list(args[1], out, err);
    bool cp437 = false;
    // The option counts only in first place. Erasing it leaves SOURCE and OUTPUT at 0 and 1, as
    // without it.
    if (!args.empty() && args[0] == "--cp437") {
        cp437 = true;
        args.erase(args.begin());
    }
    // A leading dash is refused so that a misplaced option never becomes a file name: `helpc a.txt
    // --cp437` has two arguments but must not write a file called "--cp437". A file really named
    // so can be given as "./--cp437".
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
        err << usage;
        return 2;
    }
    return compile(args[0], args[1], cp437, err);
}
