/*
 * Turns a 16-bit key, character in the low byte and scan code in the high byte, into a register
 * screen command, and works out where a cursor command leads.
 */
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
    // Reached when the character is no command. An extended key such as 4800h gets here with
    // character 0, but so does 4838h, which also counts as up.
    switch (static_cast<std::uint8_t>(key >> 8)) {
        case 0x48: return RegisterKey::up;
        case 0x50: return RegisterKey::down;
        case 0x4B: return RegisterKey::left;
        case 0x4D: return RegisterKey::right;
        case 0x3B: return RegisterKey::f1;
        default: return RegisterKey::other;
    }
}

ScreenCell cursor_moved(ScreenCell cell, RegisterKey key, int first_row, int last_row) {
    switch (key) {
        // The wrap tests for equality, so the cell must already lie within the rows given.
        case RegisterKey::up: return {cell.row == first_row ? last_row : cell.row - 1, cell.column};
        case RegisterKey::down: return {cell.row == last_row ? first_row : cell.row + 1, cell.column};
        case RegisterKey::left: return {cell.row, left_label_column};
        case RegisterKey::right: return {cell.row, right_label_column};
        default: return cell;
    }
}

}  // namespace diag
