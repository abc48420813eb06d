// Feeds arbitrary bytes to the help file reader and walks it the way the
// help window does: every category by number and by name, every page, every
// cross-reference followed, with the caret state carried throughout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/help_file.h"

namespace {

// Keeps one input's work small enough for the fuzzer to stay fast.
constexpr std::size_t records_max = 64;
constexpr int pages_max = 16;
constexpr int page_reads_max = 400;

struct Walk {
    const kit::HelpFile& file;
    bool in_reference = false;
    int page_reads_left = page_reads_max;
};

void walk_category(Walk& walk, std::int64_t start, bool follow_references) {
    const kit::HelpFile& file = walk.file;
    int target = 0;
    for (int step = 0; step < pages_max && walk.page_reads_left-- > 0; ++step) {
        const auto page_start = file.locate_page(start, target);
        const kit::HelpPage page = file.read_page(page_start, walk.in_reference);
        if (page.references.size() > kit::help_page_references_max) __builtin_trap();
        for (const kit::HelpCrossReference& reference : page.references) {
            // Each keyword must lie on its line where the bar will be drawn.
            if (reference.keyword.empty() || reference.line < 0 ||
                static_cast<std::size_t>(reference.line) >= page.lines.size() ||
                reference.column < 0 ||
                page.lines[reference.line].compare(reference.column, reference.keyword.size(),
                                                   reference.keyword) != 0) {
                __builtin_trap();
            }
            if (follow_references) {
                if (const auto found = file.find_name(reference.keyword)) {
                    walk_category(walk, *found, false);
                }
            }
        }
        if (page.last) break;
        target = page_start.number + 1;
    }
    // Paging back past the first page stays on it.
    if (file.locate_page(start, -1).number != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kit::HelpFile file =
        kit::HelpFile::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    Walk walk{file};
    const auto records = file.index();
    if (!records.empty() && !file.has_index()) __builtin_trap();
    std::size_t visited = 0;
    for (const kit::HelpIndexRecord& record : records) {
        if (++visited > records_max) break;
        const auto by_number = file.find_category(record.category);
        const auto by_name = file.find_name(record.name_text());
        if (by_number) walk_category(walk, *by_number, true);
        if (by_name) walk_category(walk, *by_name, false);
    }
    // A category that may not be there, and the start of the file itself.
    file.find_category(static_cast<int>(size % 65536) - 32768);
    walk_category(walk, 0, false);
    return 0;
}
