// Bytes sent to the terminal for a typical change, the selection bar of a
// menu moving from one row to the next, against a full repaint of the
// screen. Output goes to a file instead of a terminal, so the figures are
// exact byte counts.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "screen/terminal_display.h"
#include "screen/text_screen.h"

namespace {

constexpr int menu_top = 6;
constexpr int menu_left = 20;
constexpr int menu_width = 40;
const char* const items[] = {"Load Memory Image", "Save Memory Image", "Edit Memory Image",
                             "Write to Device",   "Display Memory Image", "Exit"};

// The kind of screen promkit shows: a shaded background, a status line, and
// a menu window with its items, one of them under the bar.
screen::TextScreen menu_screen(int bar) {
    screen::TextScreen s;
    s.fill(0xB0, 0x3C);
    s.put_text(0, 0, std::string(80, ' '), 0x1F);
    s.put_text(0, 2, "T720x nvRAM image builder", 0x1F);
    s.put_text(24, 0, std::string(80, ' '), 0x1F);
    s.put_text(24, 2, "F1 Help   Alt-X Quit", 0x1F);
    for (int r = 0; r < 8; ++r) {
        s.put_text(menu_top - 1 + r, menu_left, std::string(menu_width, ' '), 0x1B);
    }
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t attr = i == bar ? 0x31 : 0x1B;
        s.put_text(menu_top + i, menu_left + 2, std::string(menu_width - 4, ' '), attr);
        s.put_text(menu_top + i, menu_left + 3, items[i], attr);
        if (i != bar) s.set_attr(menu_top + i, menu_left + 3, 0x1E);
    }
    s.set_cursor_visible(false);
    return s;
}

struct Sink {
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    ~Sink() {
        std::fclose(out);
        std::fclose(in);
    }
    long long written() const {
        struct stat st {};
        std::fflush(out);
        fstat(fileno(out), &st);
        return static_cast<long long>(st.st_size);
    }
};

screen::TerminalDisplay::Options options(const Sink& sink) {
    // Not a terminal, so ncurses takes the size from the environment.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    screen::TerminalDisplay::Options o;
    o.input = sink.in;
    o.output = sink.out;
    o.term = "xterm-256color";
    o.handle_signals = false;
    return o;
}

long long full_repaint_bytes(screen::TerminalDisplay& display, const Sink& sink, const screen::TextScreen& s) {
    const long long before = sink.written();
    display.force_full_repaint();
    display.present(s);
    return sink.written() - before;
}

void BM_FullRepaint(benchmark::State& state) {
    Sink sink;
    screen::TerminalDisplay display(options(sink));
    const screen::TextScreen s = menu_screen(0);
    display.present(s);
    long long bytes = 0;
    for (auto _ : state) bytes = full_repaint_bytes(display, sink, s);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaint);

void BM_MenuBarMove(benchmark::State& state) {
    Sink sink;
    screen::TerminalDisplay display(options(sink));
    const screen::TextScreen screens[2] = {menu_screen(2), menu_screen(3)};
    display.present(screens[0]);
    const long long full = full_repaint_bytes(display, sink, screens[0]);
    long long total = 0;
    long long moves = 0;
    int at = 0;
    for (auto _ : state) {
        at ^= 1;
        const long long before = sink.written();
        display.present(screens[at]);
        total += sink.written() - before;
        ++moves;
    }
    const double per_move = moves > 0 ? static_cast<double>(total) / static_cast<double>(moves) : 0.0;
    state.counters["bytes"] = per_move;
    state.counters["full_repaint_bytes"] = static_cast<double>(full);
    state.counters["percent_of_full"] = 100.0 * per_move / static_cast<double>(full);
}
BENCHMARK(BM_MenuBarMove);

}  // namespace

BENCHMARK_MAIN();
