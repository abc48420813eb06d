#pragma once
// Whether an Intel Hex file is what it says it is. The reader loads every
// record the way the builder always has, checksum or not; what it finds
// wrong on the way is kept here, so that promkit can say so after a load
// and t720x can refuse the file before any board or file is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace builder::core {

enum class RecordFault {
    none,
    no_colon,        // the record does not start with ":"
    not_hex_digit,   // a character where a hexadecimal digit belongs is none
    wrong_length,    // the record's characters do not match its count
    wrong_checksum,  // its bytes do not add up to 0
};

struct RecordProblem {
    RecordFault fault = RecordFault::none;
    // not_hex_digit: the character and its place in the record (from 1);
    // wrong_length: the characters there are and those the count needs;
    // wrong_checksum: the checksum there is and the one the bytes need.
    std::uint32_t found = 0;
    std::uint32_t wanted = 0;
    std::size_t column = 0;
    bool cut = false;  // wrong_length: the word went on past `found` characters
};

// What is wrong with one record, a white-space-delimited word of the file
// (`cut`: the word was longer than any record can be, and this is its start).
RecordProblem hex_record_problem(std::string_view record, bool cut = false);

// The problem in words: "checksum 3Ah where the record's bytes need 3Bh".
std::string record_problem_text(const RecordProblem& problem);

// What a whole Intel Hex file held that a sound file does not: how many
// faulty records, the first one's line and problem, and whether an end
// record came.
struct HexFileFaults {
    std::uint32_t faulty_records = 0;
    std::uint64_t first_line = 0;  // of the first faulty record, from 1
    RecordProblem first;
    bool end_record = false;
    std::uint64_t last_line = 1;  // of the last record, where an end record would be looked for

    bool sound() const { return faulty_records == 0 && end_record; }
};

// Why a file with these faults is not taken as it stands: "line 3:
// checksum 3Ah where the record's bytes need 3Bh (2 faulty records in
// all)", or "line 9: the file ends without an end record". Nothing for a
// sound file.
std::optional<std::string> hex_file_refusal(const HexFileFaults& faults);

// The same as the builder says it after loading such a file as it reads,
// a line each: "The file had 2 faulty records, loaded as they read; the
// first at line 3:" (or "a faulty record at line 3, loaded as it reads:")
// with the problem below, and "The file has no end record." Nothing for a
// sound file.
std::optional<std::string> hex_load_warning(const HexFileFaults& faults);

}  // namespace builder::core
