/*
 * Runs two key loops over one drawn screen: one for the chip's PCI-side registers and, nested in
 * it, one for the add-on side. Both offer a key first to a shared handler, which moves the cursor
 * or accesses the register under it, and deal themselves only with what it declines. The console
 * cursor is the selection, so code that moves it for its own reads must put it back. The add-on
 * loop's return value says whether the screen resumes or closes.
 */
#include "diag/operation_screen.h"

#include "diag/console.h"
#include "diag/core/operation_access.h"
#include "diag/operation_registers.h"
#include "diag/register_keys.h"
#include "diag/state.h"

namespace diag {

namespace {

// Rows count from 1 and hold two registers each: 8 rows make the 16 PCI-side registers, 9 rows the
// 18 add-on ones.
constexpr int pci_first_row = 4;
constexpr int pci_last_row = 11;
constexpr int addon_first_row = 16;
constexpr int addon_last_row = 24;

// How a section's key loop ended.
enum class Leave { to_other_section, to_main_menu };

std::string pci_side_text() {
    ScreenText text;
    text.add({1, 10}, "        Operation Registers");
    text.add({2, 10}, "R - read,  W - write, ESC - main menu");
    for (const OperationRegister& reg : pci_side_registers) text.add(reg.label, reg.text);
    return text.take();
}

std::string addon_text() {
    ScreenText text;
    text.add({15, 10}, "        ADD-ON Operation Registers");
    for (const OperationRegister& reg : addon_registers) text.add(reg.label, reg.text);
    return text.take();
}

void read_rows(Side side, int column, int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row) {
        go_to({row, column});
        access_operation_register(side, Access::read);
    }
}

// Reads every register but the FIFOs, since a read would take data out of
// them.
void refresh(bool addon_present) {
    const ScreenCell kept = current_cell();
    read_rows(Side::pci, left_label_column, pci_first_row, pci_last_row);
    // The right column starts one row down, at row 5, because row 4 holds the PCI FIFO; the add-on
    // side likewise starts at 17, not 16.
    read_rows(Side::pci, right_label_column, pci_first_row + 1, pci_last_row);
    if (addon_present) {
        read_rows(Side::addon, left_label_column, addon_first_row, addon_last_row);
        read_rows(Side::addon, right_label_column, addon_first_row + 1, addon_last_row);
    }
    // Only the console cursor is restored: with an add-on side, the reads above leave
    // state.addon_cursor at the last cell, row 24, column 30.
    go_to(kept);
}

// The keys both sections share; F1, Esc and "q" are each section's own.
// True when the key was one of them.
bool section_key(Side side, RegisterKey key, bool addon_present, int first_row, int last_row) {
    switch (key) {
        case RegisterKey::up:
        case RegisterKey::down:
        case RegisterKey::left:
        // Wraps within the section's own rows: Down on row 11 of the PCI side goes to row 4, not
        // on towards the add-on rows.
        case RegisterKey::right: go_to(cursor_moved(current_cell(), key, first_row, last_row)); return true;
        case RegisterKey::refresh: refresh(addon_present); return true;
        case RegisterKey::read: access_operation_register(side, Access::read); return true;
        case RegisterKey::write: {
            const ScreenCell cell = current_cell();
            access_operation_register(side, Access::write);
            // Reading a FIFO back would take the next value out of the
            // other direction's FIFO, not show the one written.
            if (!is_fifo_cell(side, cell)) access_operation_register(side, Access::read);
            return true;
        }
        default: return false;
    }
}

Leave addon_section() {
    go_to(state.addon_cursor);
    for (;;) {
        const RegisterKey key = register_key(read_scan_key());
        // The section is entered only when the add-on side was found, so a refresh from here reads
        // both sides.
        if (section_key(Side::addon, key, true, addon_first_row, addon_last_row)) continue;
        switch (key) {
            case RegisterKey::f1: return Leave::to_other_section;
            case RegisterKey::esc: return Leave::to_main_menu;
            // Left as it stands, so the last values stay on the screen.
            case RegisterKey::quit: exit_program();
            default: break;
        }
    }
}

}  // namespace

bool detect_addon_side() { return core::addon_side_present(hardware(), target_board()); }

void operation_register_screen() {
    core::select_fifo_advance_lanes(hardware(), target_board());
    const bool addon_present = detect_addon_side();

    clear_screen();
    put_text(pci_side_text());
    if (addon_present) put_text(addon_text());
    // Must come before the refresh, which returns the cursor to where it found it; the screen
    // therefore opens on row 4, column 2.
    go_to({pci_first_row, left_label_column});
    refresh(addon_present);

    for (;;) {
        const RegisterKey key = register_key(read_scan_key());
        if (section_key(Side::pci, key, addon_present, pci_first_row, pci_last_row)) continue;
        switch (key) {
            case RegisterKey::f1: {
                if (!addon_present) break;
                const ScreenCell kept = current_cell();
                if (addon_section() == Leave::to_main_menu) return;
                go_to(kept);
                break;
            }
            case RegisterKey::esc: return;
            case RegisterKey::quit:
                clear_screen();
                exit_program();
            default: break;
        }
    }
}

}  // namespace diag
