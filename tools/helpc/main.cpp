// helpc: compiles a help source text into a help file, or lists the index of
// a help file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/help_compiler.h"
#include "kit/help_file.h"

namespace {

constexpr const char* usage =
    "usage: helpc [--cp437] SOURCE OUTPUT   compile a help source into a help file\n"
    "       helpc --list FILE               list the index of a help file\n"
    "\n"
    "  --cp437   the source is code page 437 text, not UTF-8\n";

bool read_whole_file(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return !in.bad();
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// The file appears whole or not at all: it is written under a fresh name
// beside the target and renamed over it only once every byte is down.
std::string write_file_atomically(const std::string& path, std::string_view bytes) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (fd < 0) return "no free temporary name beside it";
    const bool written = write_all(fd, bytes);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
        const std::string reason = std::strerror(written ? errno : write_error);
        ::unlink(temporary.c_str());
        return reason;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return reason;
    }
    return {};
}

int compile(const std::string& source_path, const std::string& output_path, bool cp437) {
    std::string source;
    if (!read_whole_file(source_path, source)) {
        std::cerr << "helpc: cannot read " << source_path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    const auto compiled = kit::compile_help_source(source, {.source_name = source_path, .source_is_cp437 = cp437});
    if (!compiled) {
        std::cerr << compiled.error() << '\n';
        return 1;
    }
    for (const std::string& warning : compiled->warnings) std::cerr << warning << '\n';
    if (const std::string error = write_file_atomically(output_path, compiled->help_file);
        !error.empty()) {
        std::cerr << "helpc: cannot write " << output_path << ": " << error << '\n';
        return 1;
    }
    return 0;
}

int list(const std::string& path) {
    const auto opened = kit::HelpFile::open(path);
    if (!opened) {
        std::cerr << "helpc: cannot open " << opened.error() << '\n';
        return 1;
    }
    const kit::HelpFile& file = *opened;
    if (!file.has_index()) {
        std::cerr << "helpc: " << path << ": no \"*I\" line: not a help file\n";
        return 1;
    }
    std::cout << "category  offset      pages  name\n";
    for (const kit::HelpIndexRecord& record : file.index()) {
        char line[64];
        std::snprintf(line, sizeof line, "%8d  %10ld  ", record.category,
                      static_cast<long>(record.offset));
        std::cout << line;
        if (record.offset < 0) {
            std::cout << "    -";
        } else {
            const auto last = file.locate_page(record.offset, 0x7FFF);
            std::snprintf(line, sizeof line, "%5d", last.number + 1);
            std::cout << line;
        }
        std::cout << "  " << record.name_text() << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 2 && args[0] == "--list") return list(args[1]);
    bool cp437 = false;
    if (!args.empty() && args[0] == "--cp437") {
        cp437 = true;
        args.erase(args.begin());
    }
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
        std::cerr << usage;
        return 2;
    }
    return compile(args[0], args[1], cp437);
}
