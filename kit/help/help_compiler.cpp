/*
 * Compiles a text source of help categories into the bytes of a help file: a marker, an index of
 * fixed-size records, then the category texts. Each source line is converted to code page 437 and
 * either opens a category or joins the last one. When all lines are read, cross-references and
 * page sizes are checked, and the file is put together only if no error was found. Errors are
 * collected and not thrown, so one run reports as many as it can; warnings do not stop the result.
 */
#include "kit/help_compiler.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "kit/help_file.h"
#include "posix/hex_text.h"
#include "screen/cp437.h"

namespace kit {

namespace {

// With its LF a shown line fills one 79-byte line read of the help file.
constexpr std::size_t line_length_max = help_line_max - 1;
// One less than the record's name field, so a name never fills it completely.
constexpr std::size_t name_length_max = help_name_size - 1;

// One category as read from the source. lines and source_lines run in step: an entry added to or
// removed from one must be matched in the other, or messages name the wrong line.
struct Category {
    int header_line = 0;
    std::int16_t number = 0;
    std::string name;
    std::vector<std::string> lines;  // code page 437, no line end; "*P" for a page break
    std::vector<int> source_lines;
};

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& ch : lowered) {
        // Only A to Z are folded. Code page 437 letters above 0x7F stay as they are, so names that
        // differ in the case of such a letter are different names.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lowered;
}

bool starts_with_marker(std::string_view line, char letter) {
    // Only the first two characters are looked at, so a line beginning "*Create" is taken as a
    // header too. The letter must be passed as a capital.
    return line.size() >= 2 && line[0] == '*' &&
           (line[1] == letter || line[1] == static_cast<char>(letter - 'A' + 'a'));
}

bool is_blank(std::string_view line) {
    // An empty line counts as blank as well.
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string hex_code_point(char32_t u) { return "U+" + posix::hex_text(u, 4); }

// One UTF-8 character from the front of `text`, or nothing when the bytes
// there are not a well-formed character.
std::optional<char32_t> take_utf8(std::string_view& text) {
    // The caller must not pass an empty text. On failure nothing is removed from it.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // The lead byte gives the length and the top bits of the value; smallest is the lowest
        // value that needs this many bytes.
        length = 2, value = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each further byte adds six bits: C3 A9 gives 0x03, then 0xC0 | 0x29 = 0xE9.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Refuses values written in more bytes than they need, values past the end of Unicode, and
    // surrogates. C0 80, for example, gives 0, which is below 0x80.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return value;
}

// The line as code page 437 bytes, or the reason it has none.
bool to_cp437(std::string_view line, const HelpCompileOptions& options, std::string& out,
              std::string& error) {
    // Such a source is already in the target code page and is taken byte for byte.
    if (options.source_is_cp437) {
        out.assign(line);
        return true;
    }
    out.clear();
    while (!line.empty()) {
        const auto u = take_utf8(line);
        if (!u) {
            error = "not valid UTF-8 (use --cp437 for a code page 437 source)";
            return false;
        }
        // These are the same in both codings, control characters included. This also deals with a
        // real question mark, so that '?' below can only mean that there is no equivalent.
        if (*u < 0x80) {
            out.push_back(static_cast<char>(*u));
            continue;
        }
        const std::uint8_t byte = screen::unicode_to_cp437(*u);
        if (byte == '?') {
            error = "character " + hex_code_point(*u) + " has no code page 437 form";
            return false;
        }
        out.push_back(static_cast<char>(byte));
    }
    return true;
}

// One compilation from start to end. An object is good for a single run, which moves the result
// out and leaves the tables filled.
class Compiler {
public:
    explicit Compiler(const HelpCompileOptions& options) : options_(options) {}

    posix::Result<CompiledHelp> run(std::string_view source) {
        int line_number = 0;
        while (!source.empty()) {
            const auto end = source.find('\n');
            std::string_view line = source.substr(0, end);
            // The last line needs no line end, and a line end that closes the source does not
            // start another, empty line.
            source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
            // Takes off the CR of a CR LF line end, so that it does not count towards the line
            // length.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            take_line(++line_number, line);
        }
        if (categories_.empty() && errors_.empty()) {
            error(0, "no category: a help source begins with a line \"*C <number> <name>\"");
        }
        for (Category& category : categories_) {
            // Blank lines before the next header only space out the source; kept, they would add
            // rows to the last page. Blank lines inside the text stay.
            while (!category.lines.empty() && is_blank(category.lines.back())) {
                category.lines.pop_back();
                category.source_lines.pop_back();
            }
        }
        // References are judged even in a source with other errors, so
        // that one run names every line to mend.
        check_references();
        if (errors_.empty()) emit();
        // Tested again because emit can add an error of its own.
        if (!errors_.empty()) {
            std::string all;
            // A failed result carries only text, so the warnings are put in front of the errors or
            // they would be lost.
            for (const std::string& message : compiled_.warnings) all += message + '\n';
            // In source order, whichever check found them.
            std::stable_sort(errors_.begin(), errors_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [line, message] : errors_) all += message + '\n';
            // Takes off the last line end. The text cannot be empty here, as there is at least one
            // error.
            all.pop_back();
            return posix::failure(std::move(all));
        }
        return std::move(compiled_);
    }

private:
    std::string message(int line, std::string_view kind, std::string_view text) const {
        std::string whole = options_.source_name;
        // Gives the form "name:12: error: text", or "name: error: text" when line is 0.
        if (line > 0) whole += ":" + std::to_string(line);
        whole += ": ";
        whole += kind;
        whole += ": ";
        whole += text;
        return whole;
    }
    void error(int line, std::string_view text) { errors_.emplace_back(line, message(line, "error", text)); }
    void warning(int line, std::string_view text) { compiled_.warnings.push_back(message(line, "warning", text)); }

    void take_line(int line_number, std::string_view raw) {
        std::string line;
        std::string why;
        if (!to_cp437(raw, options_, line, why)) {
            error(line_number, why);
            return;
        }
        // Measured after conversion, in bytes as stored: a letter that takes two bytes in UTF-8
        // counts once. The same goes for markers and escape sequences, which count although they
        // are not shown.
        if (line.size() > line_length_max) {
            error(line_number, "line is " + std::to_string(line.size()) +
                                   " characters long; at most " +
                                   std::to_string(line_length_max) + " fit");
            return;
        }
        if (line.find('\0') != std::string::npos) {
            error(line_number, "line holds a NUL character");
            return;
        }
        if (starts_with_marker(line, 'C')) {
            take_header(line_number, line);
        } else if (starts_with_marker(line, 'E')) {
            // emit closes each category with such a line itself, so one inside the text would cut
            // it short for the reader.
            error(line_number, "a line beginning with \"*E\" would end the category early; "
                               "each category ends where the next \"*C\" line begins");
        } else if (categories_.empty()) {
            // Blank lines before the first header are let through; any other text there has no
            // category to go to.
            if (!is_blank(line)) error(line_number, "text before the first \"*C\" line");
        } else {
            // Whatever follows the two characters is dropped, so check_references can find page
            // breaks by comparing the whole line with "*P".
            categories_.back().lines.push_back(starts_with_marker(line, 'P') ? "*P" : line);
            categories_.back().source_lines.push_back(line_number);
        }
    }

    void take_header(int line_number, std::string_view line) {
        // Even a refused header starts a category, so that its text is not
        // reported as text before the first header.
        Category& category = categories_.emplace_back();
        category.header_line = line_number;

        // The header "*C 12 Main menu" leaves "12 Main menu", which splits at the first gap into
        // number "12" and name "Main menu"; the name may hold blanks.
        std::string_view rest = trim(line.substr(2));
        const auto gap = rest.find_first_of(" \t");
        const std::string_view number_text = rest.substr(0, gap);
        const std::string_view name =
            gap == std::string_view::npos ? std::string_view{} : trim(rest.substr(gap));
        // A header refused here or in the next two tests registers neither number nor name, so
        // references to that name are reported as well.
        if (number_text.empty() || name.empty()) {
            error(line_number, "a category header is \"*C <number> <name>\"");
            return;
        }
        const auto number = parse_number(number_text);
        if (!number) {
            error(line_number, "category number \"" + std::string(number_text) +
                                   "\" is not a whole number from -32768 to 32767");
            return;
        }
        if (name.size() > name_length_max) {
            error(line_number, "category name \"" + std::string(name) + "\" is longer than " +
                                   std::to_string(name_length_max) + " characters");
            return;
        }
        category.number = *number;
        category.name = name;
        // emplace leaves an earlier entry as it is, so every repeat is reported against the line
        // where the number was first given.
        if (const auto [seen, fresh] = numbers_.emplace(*number, line_number); !fresh) {
            error(line_number, "category number " + std::to_string(*number) +
                                   " was already given on line " + std::to_string(seen->second));
        }
        // Cross-references find names without regard to case, so names that
        // differ only in case are the same name.
        if (const auto [seen, fresh] = names_.emplace(lower_ascii(name), line_number); !fresh) {
            error(line_number, "category name \"" + std::string(name) +
                                   "\" was already given on line " +
                                   std::to_string(seen->second));
        }
    }

    static std::optional<std::int16_t> parse_number(std::string_view text) {
        // front needs a text that is not empty; take_header has made sure of that.
        const bool negative = text.front() == '-';
        if (negative) text.remove_prefix(1);
        // At most six digits keep the value at 999999 or less, so the sum below cannot overflow. A
        // lone minus sign ends here too, and a plus sign is refused as no digit.
        if (text.empty() || text.size() > 6) return std::nullopt;
        long value = 0;
        for (char ch : text) {
            if (ch < '0' || ch > '9') return std::nullopt;
            value = value * 10 + (ch - '0');
        }
        if (negative) value = -value;
        // Tested after the sign is applied, because -32768 is allowed and 32768 is not.
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int16_t>(value);
    }

    // Reads each category as the help window would on opening it there, so
    // that references are judged by the reader's own rules.
    void check_references() {
        for (const Category& category : categories_) {
            // Starts afresh for each category but is carried over a page break, so a reference
            // left open on one page goes on into the next.
            bool in_reference = false;
            std::size_t page_references = 0;
            int page_rows = 0;
            int page_line = category.header_line;
            for (std::size_t i = 0; i < category.lines.size(); ++i) {
                const int source_line = category.source_lines[i];
                if (category.lines[i] == "*P") {
                    // Judges the page that ends here; the new one is then known by the line of its
                    // break. The first page is known by the header's line.
                    check_page_size(page_references, page_rows, page_line);
                    page_references = 0;
                    page_rows = 0;
                    page_line = source_line;
                    continue;
                }
                // One line never holds more references than a page's table,
                // so a page is counted line by line.
                HelpPage line_page;
                const bool was_in_reference = in_reference;
                // The stored lines have no line end, so it is put back for the reader's routine.
                // in_reference goes in as the line before left it and comes out as this line
                // leaves it.
                add_help_text_line(line_page, category.lines[i] + "\n", in_reference);
                page_references += line_page.references.size();
                const int columns = help_line_columns(line_page.lines.front());
                if (columns > help_window_columns) {
                    warning(source_line, "line is " + std::to_string(columns) +
                                             " columns wide as shown; the help window is " +
                                             std::to_string(help_window_columns) +
                                             " wide, so it wraps");
                }
                // Rounds up to whole rows, with at least one for an empty line. If the window were
                // 40 wide, a line of 81 columns would take (81 + 39) / 40 = 3 rows.
                page_rows += std::max(1, (columns + help_window_columns - 1) / help_window_columns);
                for (const HelpCrossReference& reference : line_page.references) {
                    // The help window would only say that it found nothing,
                    // on the user's screen: such a reference is refused here.
                    if (!names_.contains(lower_ascii(reference.keyword))) {
                        error(source_line, "cross-reference \"" + reference.keyword +
                                               "\" names no category");
                    }
                }
                // Warns only on the line where the reference opens, not on those it runs through.
                if (in_reference && !was_in_reference) {
                    warning(source_line, "unpaired caret: the reference goes on into the "
                                         "next line shown (write \"^^\" for a caret)");
                }
            }
            // No page break follows the last page, so it is judged here.
            check_page_size(page_references, page_rows, page_line);
        }
    }

    // Too many references or rows only warn: the category still compiles and can be read.
    void check_page_size(std::size_t references, int rows, int page_line) {
        if (references > help_page_references_max) {
            warning(page_line, "page has " + std::to_string(references) +
                                   " cross-references; only the first " +
                                   std::to_string(help_page_references_max) +
                                   " can be picked");
        }
        if (rows > help_page_rows) {
            warning(page_line, "page takes " + std::to_string(rows) + " rows; the help window shows " +
                                   std::to_string(help_page_rows) +
                                   " before its first lines scroll out of view");
        }
    }

    // Builds index and texts side by side in one pass. That works because the records have a fixed
    // size, so the place of the first text is known before any record is written.
    void emit() {
        const std::string marker = "*I\n";
        // The extra record is the end mark. With two categories the texts begin after the 3 bytes
        // of the marker and three records.
        const std::size_t texts_start =
            marker.size() + help_index_record_size * (categories_.size() + 1);
        std::string index;
        std::string texts;
        for (const Category& category : categories_) {
            const std::size_t position = texts_start + texts.size();
            // Tested before the narrowing below, which would otherwise turn a large position into
            // a wrong offset. Offsets count from the start of the file, not of the texts.
            if (position > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                error(category.header_line,
                      "category would begin past the 2 GiB that index offsets can reach");
                return;
            }
            HelpIndexRecord record;
            record.category = category.number;
            // copy writes the characters alone and does no bounds check on the record; the length
            // test in take_header is what makes the name fit.
            category.name.copy(record.name.data(), category.name.size());
            record.offset = static_cast<std::int32_t>(position);
            const auto bytes = encode_help_index_record(record);
            index.append(bytes.begin(), bytes.end());
            for (const std::string& line : category.lines) {
                texts += line;
                texts += '\n';
            }
            // Tells the reader where the text ends, since the index gives only where it begins.
            texts += "*E\n";
        }
        HelpIndexRecord end;
        // Closes the index: it carries no category, only the offset value that marks the end.
        end.offset = help_index_end;
        const auto bytes = encode_help_index_record(end);
        index.append(bytes.begin(), bytes.end());
        compiled_.help_file = marker + index + texts;
    }

    // Held by reference, so the options must outlive the compiler object.
    const HelpCompileOptions& options_;
    CompiledHelp compiled_;
    std::vector<std::pair<int, std::string>> errors_;  // with the line each names
    std::vector<Category> categories_;
    // Both maps lead to the line where a number or a lower-case name was first given; names_ also
    // answers whether a reference has a target.
    std::map<std::int16_t, int> numbers_;
    std::map<std::string, int> names_;
};

}  // namespace

int help_line_columns(std::string_view shown) {
    // As the window's text writer moves its cursor, but on a row without end.
    constexpr int tab_stop = 8;
    int column = 0;
    // The widest point is kept apart from the column, because a backspace or CR moves back over
    // cells already used: "abc", CR, "d" is 3 wide, not 1.
    int widest = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        switch (shown[i]) {
            case '\a':
            case '\n':
                break;
            case '\b':
                if (column > 0) --column;
                break;
            case '\t':
                // Goes on to the next multiple of 8, never staying in place: from column 3 to 8,
                // and from 8 to 16.
                column = (column / tab_stop + 1) * tab_stop;
                break;
            case '\r':
                column = 0;
                break;
            case '\x1b':
                // An escape with 'A' takes one more byte and shows nothing. Adding 2 here and 1 in
                // the loop passes all three; if the last is missing, the loop simply ends. Any
                // other escape byte is skipped alone.
                if (i + 1 < shown.size() && shown[i + 1] == 'A') i += 2;
                break;
            default:
                ++column;
                break;
        }
        widest = std::max(widest, column);
    }
    return widest;
}

posix::Result<CompiledHelp> compile_help_source(std::string_view source, const HelpCompileOptions& options) {
    // A new Compiler for each source, so no names, numbers or messages carry over from an earlier
    // one.
    return Compiler(options).run(source);
}

}  // namespace kit
