#include "diag/register_keys.h"

namespace diag {

RegisterKey register_key(std::uint16_t key) {
    switch (static_cast<std::uint8_t>(key & 0xFF)) {
        case 0x1B: return RegisterKey::esc;
        case 'r':
        case 'R': return RegisterKey::read;
        case 'w':
        case 'W': return RegisterKey::write;
        case 'a':
        case 'A': return RegisterKey::refresh;
        case 'q':
        case 'Q': return RegisterKey::quit;
        default: break;
    }
    switch (static_cast<std::uint8_t>(key >> 8)) {
        case 0x48: return RegisterKey::up;
        case 0x50: return RegisterKey::down;
        case 0x4B: return RegisterKey::left;
        case 0x4D: return RegisterKey::right;
        case 0x3B: return RegisterKey::f1;
        default: return RegisterKey::other;
    }
}

}  // namespace diag
