#pragma once
// The keys of the register screens, read with read_scan_key: the letter
// commands by their character, the cursor keys and F1 by their scan code.
#include <cstdint>

namespace diag {

enum class RegisterKey { up, down, left, right, read, write, refresh, f1, esc, quit, other };

RegisterKey register_key(std::uint16_t key);

// What the register screens do to the register at the cursor.
enum class Access { read, write };

}  // namespace diag
