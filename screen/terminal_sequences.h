#pragma once
// Key sequences that terminals send in forms their terminfo entry may not
// list: the cursor keys in both cursor modes, the function keys of the
// Linux console and of VT220-style terminals, and xterm's modified keys.
#include <cstddef>
#include <cstdint>

namespace screen {

struct ExtraSequence {
    const char* sequence;
    std::uint16_t pc_key;
};

extern const ExtraSequence extra_sequences[];
extern const std::size_t extra_sequence_count;

}  // namespace screen
