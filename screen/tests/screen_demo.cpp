// A small program for the terminal tests (and a first look at a terminal):
// it draws every code page 437 character and a few attributes, and shows the
// PC code of each key pressed. "q" ends it normally, "x" ends it through
// ProgramExit with status 7.
#include <cstdio>

#include "screen/keys.h"
#include "screen/program_exit.h"
#include "screen/terminal_display.h"
#include "screen/text_screen.h"

namespace {

void draw(screen::TextScreen& s) {
    s.fill(' ', 0x07);
    s.put_text(0, 0, "Screen demo: every character, a few colours, and the code of each key", 0x1F);
    for (int i = 0; i < 256; ++i) {
        s.put(2 + i / 32, 4 + i % 32, static_cast<std::uint8_t>(i), 0x07);
    }
    s.put_text(11, 4, "ATTR1B", 0x1B);
    s.put_text(11, 20, "ATTR5F", 0x5F);
    s.put_text(11, 36, "BLINK", 0x8E);
    s.put_text(13, 4, "\xC9\xCD\xCD\xBB", 0x1B);
    s.put_text(14, 4, "\xBA\xB0\xB1\xBA", 0x1B);
    s.put_text(15, 4, "\xC8\xCD\xCD\xBC", 0x1B);
    s.put_text(22, 0, "Press keys. q ends, x ends through ProgramExit.", 0x07);
    s.put_text(20, 0, "Key: none", 0x07);
    s.set_cursor(20, 5);
}

void run(screen::TerminalDisplay& display) {
    screen::TextScreen s;
    draw(s);
    for (;;) {
        display.present(s);
        const std::uint16_t k = display.read_key();
        char text[32];
        std::snprintf(text, sizeof text, "Key: %04X ", k);
        s.put_text(20, 0, text, 0x07);
        if (k == screen::key::of_char('q')) return;
        if (k == screen::key::of_char('x')) throw screen::ProgramExit{7};
    }
}

}  // namespace

int main() {
    try {
        screen::TerminalDisplay display;
        run(display);
    } catch (const screen::ProgramExit& e) {
        return e.status;
    } catch (const screen::TerminalError& e) {
        std::fprintf(stderr, "screen_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
