/*
 * Judges one word of Intel Hex text at a time and puts the findings into words. The tests run from
 * the first character to the checksum and stop at the first fault, as each later test relies on
 * the earlier ones having passed. IntelHexReader gathers the results in a HexFileFaults, from
 * which the last two functions make either one reason to refuse the file or a warning that tells
 * everything found.
 */
#include "builder/core/files/hex_record_check.h"

#include <cstdio>

namespace builder::core {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string hex2(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

// A character as a message shows it: itself when printable, else its code.
std::string shown_character(std::uint32_t c) {
    // A blank (20h) gets its code too, since it would hardly show between quotes; a tab reads
    // "character 09h".
    if (c >= 0x21 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
    char text[16];
    std::snprintf(text, sizeof text, "character %02Xh", c & 0xFF);
    return text;
}

constexpr char dos_end_of_file = '\x1A';

// ":", count, address, type and checksum: a record without data.
constexpr std::size_t shortest_record = 11;

}  // namespace

RecordProblem hex_record_problem(std::string_view record, bool cut) {
    // The end-of-file mark that DOS editors and copies leave after the last
    // line is no record, and loads as nothing.
    if (!record.empty() && record.find_first_not_of(dos_end_of_file) == std::string_view::npos) return {};
    if (record.empty() || record[0] != ':') {
        return {RecordFault::no_colon, record.empty() ? 0u : static_cast<unsigned char>(record[0]), 0, 1};
    }
    // Must come before byte_at, which would work the -1 of a bad digit into its value. An
    // end-of-file mark stuck to the end of ":00000001FF" is caught here, at column 12.
    for (std::size_t i = 1; i < record.size(); ++i) {
        if (digit(record[i]) < 0) return {RecordFault::not_hex_digit, static_cast<unsigned char>(record[i]), 0, i + 1};
    }
    const auto byte_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(digit(record[i]) * 16 + digit(record[i + 1]));
    };
    // A word too short to hold a count is taken as count 0, so it fails below as needing 11
    // characters.
    const std::size_t count = record.size() >= 3 ? byte_at(1) : 0;
    // Two characters a data byte: a count of 10h needs 11 + 32 = 43.
    const std::size_t needed = shortest_record + 2 * count;
    // `cut` needs its own test: a word cut at 521 characters whose count is FFh has just the size
    // needed.
    if (cut || record.size() != needed) {
        return {RecordFault::wrong_length, static_cast<std::uint32_t>(record.size()), static_cast<std::uint32_t>(needed),
                0, cut};
    }
    std::uint32_t sum = 0;
    // The size is odd and at least 11 here, so the pairs come out even; the loop stops before the
    // checksum pair.
    for (std::size_t i = 1; i + 2 < record.size(); i += 2) sum += byte_at(i);
    const std::uint32_t checksum = byte_at(record.size() - 2);
    // The outer mask turns 100h into 0 when the sum's low byte is 0. For ":00000001FF" the sum is
    // 1 and FFh is wanted.
    const std::uint32_t wanted = (0x100 - (sum & 0xFF)) & 0xFF;
    if (checksum != wanted) return {RecordFault::wrong_checksum, checksum, wanted, 0};
    return {};
}

std::string record_problem_text(const RecordProblem& p) {
    switch (p.fault) {
        case RecordFault::none: break;
        case RecordFault::no_colon: return "a record that does not start with \":\"";
        case RecordFault::not_hex_digit:
            return shown_character(p.found) + " at column " + std::to_string(p.column) +
                   " where a hexadecimal digit belongs";
        case RecordFault::wrong_length:
            return "a record of " + std::string(p.cut ? "more than " : "") + std::to_string(p.found) +
                   " characters where its count needs " + std::to_string(p.wanted);
        case RecordFault::wrong_checksum:
            return "checksum " + hex2(p.found) + " where the record's bytes need " + hex2(p.wanted);
    }
    return "no problem";
}

std::optional<std::string> hex_file_refusal(const HexFileFaults& faults) {
    if (faults.faulty_records > 0) {
        std::string text = "line " + std::to_string(faults.first_line) + ": " + record_problem_text(faults.first);
        if (faults.faulty_records > 1) text += " (" + std::to_string(faults.faulty_records) + " faulty records in all)";
        return text;
    }
    // Reached only when no record is faulty, so a missing end record goes untold beside a faulty
    // one.
    if (!faults.end_record) return "line " + std::to_string(faults.last_line) + ": the file ends without an end record";
    return std::nullopt;
}

std::optional<std::string> hex_load_warning(const HexFileFaults& faults) {
    if (faults.sound()) return std::nullopt;
    std::string text;
    if (faults.faulty_records == 1) {
        text = "The file had a faulty record at line " + std::to_string(faults.first_line) + ", loaded as it reads:\n" +
               record_problem_text(faults.first) + ".";
    } else if (faults.faulty_records > 1) {
        text = "The file had " + std::to_string(faults.faulty_records) +
               " faulty records, loaded as they read; the first at line " + std::to_string(faults.first_line) +
               ":\n" + record_problem_text(faults.first) + ".";
    }
    if (!faults.end_record) text += std::string(text.empty() ? "" : "\n") + "The file has no end record.";
    return text;
}

}  // namespace builder::core
