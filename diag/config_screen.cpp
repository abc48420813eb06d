/*
 * Draws the register table and runs its key loop until Esc or the quit key. The cursor is the only
 * record of which register is selected: arrow keys move it between labels, and
 * access_config_register looks up the register from the cell it stands on, works in the value
 * field of that row and puts the cursor back. Filling the whole screen reuses that path, with the
 * cursor walked over the labels.
 */
#include "diag/config_screen.h"

#include <algorithm>

#include "diag/console.h"
#include "diag/pci_bios.h"
#include "diag/register_keys.h"

namespace diag {

namespace {

constexpr int left_value_column = 11;
constexpr int right_value_column = 42;
constexpr int first_row = 4;
constexpr int left_last_row = 14;
constexpr int right_last_row = 13;
// Wider than the longest value, eight digits, so blanking the field removes whatever stood there.
constexpr int value_field_width = 10;

using enum ConfigWidth;

int last_row_of(ScreenCell cell) { return in_left_column(cell) ? left_last_row : right_last_row; }

// Matches a label's exact row and column; null when no register has its label there, and the
// caller then leaves the field blank.
const ConfigRegister* register_at(ScreenCell cell) {
    const int column = label_column_of(cell);
    for (const ConfigRegister& reg : config_registers) {
        if (reg.label.row == cell.row && reg.label.column == column) return &reg;
    }
    return nullptr;
}

int digit_limit(ConfigWidth width) {
    switch (width) {
        case byte: return 2;
        case word: return 4;
        // A class_code entry takes eight digits although only six are shown, because the write
        // covers the whole double word at 08h.
        default: return 8;
    }
}

void show_register(const ConfigRegister& reg) {
    switch (reg.width) {
        case byte: print_hex2(read_config_byte(reg.offset)); break;
        case word: print_hex4(read_config_word(reg.offset)); break;
        case dword: print_hex8(read_config_dword(reg.offset)); break;
        // The revision ID shares the double word; it has a field of its own.
        case class_code: print_hex6(read_config_dword(reg.offset)); break;
    }
}

void enter_register(const ConfigRegister& reg) {
    // Enter without a digit gives 0, which is written like any other value. The digit limit keeps
    // the value within the register's width, so the casts below cut nothing.
    const std::uint32_t value = read_hex_entry(digit_limit(reg.width)).value;
    switch (reg.width) {
        case byte: write_config_byte(reg.offset, static_cast<std::uint8_t>(value)); break;
        case word: write_config_word(reg.offset, static_cast<std::uint16_t>(value)); break;
        case dword:
        case class_code: write_config_dword(reg.offset, value); break;
    }
}

std::string screen_text() {
    ScreenText text;
    text.add({1, 10}, "   Configuration Registers");
    text.add({2, 10}, "R - read,  W - write, ESC - main menu");
    for (const ConfigRegister& reg : config_registers) text.add(reg.label, reg.text);
    return text.take();
}

// Reads go through the cursor, so it is moved to each label in turn, 11 on the left and 10 on the
// right, and then returned to where the user had it.
void refresh() {
    const ScreenCell kept = current_cell();
    for (int column : {left_label_column, right_label_column}) {
        for (int row = first_row; row <= last_row_of({first_row, column}); ++row) {
            go_to({row, column});
            access_config_register(Access::read);
        }
    }
    go_to(kept);
}

// The right column is a row shorter: Right from its last row lands on the
// row above.
ScreenCell moved(ScreenCell cell, RegisterKey key) {
    // The row limit passed here is that of the column being left, so the result is checked again
    // against the column reached: row 14 on the left becomes row 13 on the right.
    const ScreenCell to = cursor_moved(cell, key, first_row, last_row_of(cell));
    return {std::min(to.row, last_row_of(to)), to.column};
}

}  // namespace

// The labels must fill rows 4 to 14 at column 2 and rows 4 to 13 at column 30, the cells refresh
// visits; a label placed elsewhere would be drawn but never filled in by it.
const ConfigRegister config_registers[21] = {
    {{4, 2}, "VID    : ", 0x00, word},       {{5, 2}, "DID    : ", 0x02, word},
    {{6, 2}, "CMD    : ", 0x04, word},       {{7, 2}, "STS    : ", 0x06, word},
    {{8, 2}, "RID    : ", 0x08, byte},       {{9, 2}, "CLCD   : ", 0x08, class_code},
    {{10, 2}, "CALN   : ", 0x0C, byte},      {{11, 2}, "LAT    : ", 0x0D, byte},
    {{12, 2}, "HDR    : ", 0x0E, byte},      {{13, 2}, "BIST   : ", 0x0F, byte},
    {{14, 2}, "BADR_0 : ", 0x10, dword},     {{4, 30}, "BADR1    : ", 0x14, dword},
    {{5, 30}, "BADR2    : ", 0x18, dword},   {{6, 30}, "BADR3    : ", 0x1C, dword},
    {{7, 30}, "BADR4    : ", 0x20, dword},   {{8, 30}, "BADR5    : ", 0x24, dword},
    {{9, 30}, "EXROM    : ", 0x30, dword},   {{10, 30}, "INTLN    : ", 0x3C, byte},
    {{11, 30}, "INTPIN   : ", 0x3D, byte},   {{12, 30}, "MINGNT   : ", 0x3E, byte},
    {{13, 30}, "MAXLAT   : ", 0x3F, byte},
};

void access_config_register(Access access) {
    const ScreenCell cell = current_cell();
    const ScreenCell value_field{cell.row, in_left_column(cell) ? left_value_column : right_value_column};
    // The field is blanked first so that a shorter value leaves no old digits behind, then the
    // cursor goes back to its start for the new ones.
    go_to(value_field);
    put_blanks(value_field_width);
    go_to(value_field);
    if (const ConfigRegister* reg = register_at(cell)) {
        if (access == Access::read) {
            show_register(*reg);
        } else {
            enter_register(*reg);
        }
    }
    go_to(cell);
}

void config_register_screen() {
    clear_screen();
    put_text(screen_text());
    go_to({first_row, left_label_column});
    refresh();
    for (;;) {
        const RegisterKey key = register_key(read_scan_key());
        switch (key) {
            case RegisterKey::up:
            case RegisterKey::down:
            case RegisterKey::left:
            case RegisterKey::right: go_to(moved(current_cell(), key)); break;
            case RegisterKey::read: access_config_register(Access::read); break;
            case RegisterKey::write:
                access_config_register(Access::write);
                // Reading back replaces the typed digits with what the register now holds, which
                // can differ where bits are read-only.
                access_config_register(Access::read);
                break;
            case RegisterKey::esc: return;
            case RegisterKey::quit:
                // With the screen cleared first, exit_program finds no text on it and does not ask
                // the display to keep it.
                clear_screen();
                exit_program();
            default: break;
        }
    }
}

}  // namespace diag
