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

void walk_category(const kit::HelpFile& file, std::int64_t start, bool& in_reference,
                   bool follow_references) {
    int target = 0;
    for (int step = 0; step < pages_max; ++step) {
        const auto page_start = file.locate_page(start, target);
        const kit::HelpPage page = file.read_page(page_start, in_reference);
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
                    walk_category(file, *found, in_reference, false);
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
    bool in_reference = false;
    const auto records = file.index();
    if (!records.empty() && !file.has_index()) __builtin_trap();
    std::size_t visited = 0;
    for (const kit::HelpIndexRecord& record : records) {
        if (++visited > records_max) break;
        const auto by_number = file.find_category(record.category);
        const auto by_name = file.find_name(record.name_text());
        if (by_number) walk_category(file, *by_number, in_reference, true);
        if (by_name) walk_category(file, *by_name, in_reference, false);
    }
    // A category that may not be there, and the start of the file itself.
    file.find_category(static_cast<int>(size % 65536) - 32768);
    walk_category(file, 0, in_reference, false);
    return 0;
}
