#include "diag/console.h"

#include "diag/state.h"
#include "posix/hex_text.h"
#include "screen/program_exit.h"

namespace diag {

namespace {

constexpr std::uint8_t enter = 0x0D;

// The display sees the screen only when something was drawn since it last
// did, so a key that changes nothing sends nothing to the terminal.
void present_screen() {
    if (!state.screen_changed) return;
    state.display->present(state.console.screen());
    state.screen_changed = false;
}

// The value of a hexadecimal digit typed in either case, or -1.
int hex_digit_value(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

void put_text(std::string_view text) {
    state.console.write_text(text);
    state.screen_changed = true;
}

void put_char(char ch) {
    state.console.write(static_cast<std::uint8_t>(ch));
    state.screen_changed = true;
}

void clear_screen() { put_text("\x1b[2J"); }

std::uint8_t wait_key() {
    if (state.pending_scan) {
        const std::uint8_t scan = *state.pending_scan;
        state.pending_scan.reset();
        return scan;
    }
    present_screen();
    const std::uint16_t key = state.display->read_key();
    const auto ascii = static_cast<std::uint8_t>(key & 0xFF);
    if (ascii == 0) state.pending_scan = static_cast<std::uint8_t>(key >> 8);
    return ascii;
}

std::uint8_t wait_char() {
    state.pending_scan.reset();
    const std::uint8_t ch = wait_key();
    state.pending_scan.reset();
    return ch;
}

std::uint16_t read_scan_key() {
    present_screen();
    return state.display->read_key();
}

CursorPosition get_cursor() { return {state.console.row(), state.console.column()}; }

void set_cursor(int row, int col) {
    state.console.move_to(row, col);
    state.screen_changed = true;
}

void set_cursor(CursorPosition position) { set_cursor(position.row, position.col); }

void set_column(int column) { set_cursor(get_cursor().row, column - 1); }

// Each value's type holds no more digits than it prints, so none is cut.
void print_hex2(std::uint8_t value) { put_text(posix::hex_text(value, 2)); }
void print_hex4(std::uint16_t value) { put_text(posix::hex_text(value, 4)); }
void print_hex6(std::uint32_t value) { put_text(posix::hex_text(value >> 8, 6)); }
void print_hex8(std::uint32_t value) { put_text(posix::hex_text(value, 8)); }

HexEntry read_hex_entry(int max_digits) {
    HexEntry entry;
    for (;;) {
        const std::uint8_t key = wait_char();
        if (key == enter) return entry;
        const int digit = hex_digit_value(key);
        if (digit < 0) continue;
        put_char(static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        entry.value = entry.value * 16 + static_cast<std::uint32_t>(digit);
        if (++entry.digits == max_digits) break;
    }
    while (wait_char() != enter) {
    }
    return entry;
}

void exit_program() {
    present_screen();
    // An end that leaves its screen standing (every one but those that clear
    // it first) keeps it on the terminal, so the user still reads why the
    // program stopped.
    if (state.console.screen().holds_text()) state.display->keep_last_screen_on_exit();
    throw screen::ProgramExit{1};
}

}  // namespace diag
