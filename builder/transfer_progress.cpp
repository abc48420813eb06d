/*
 * Paints a byte count and a bar into one framed window, keeping no state between calls; opening
 * draws its first picture through the same path as later updates.
 */
#include "builder/transfer_progress.h"

#include <cstdio>
#include <string>

#include "builder/colours.h"
#include "builder/shell.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr int window_top = 10;
constexpr int window_left = 22;
constexpr int window_bottom = 15;
constexpr int window_right = 57;

constexpr int count_row = 1;
constexpr int bar_row = 2;
constexpr int bar_column = 2;
constexpr int bar_width = 30;
constexpr char bar_done = '\xDB';   // full block
constexpr char bar_to_do = '\xB0';  // light shade

}  // namespace

void open_transfer_progress(std::uint32_t total) {
    open_framed_window(window_top, window_left, window_bottom, window_right, "[ Writing nvRAM ]");
    kit::hide_cursor();
    show_transfer_progress(0, total);
}

void show_transfer_progress(std::uint32_t written, std::uint32_t total) {
    char count[48];
    std::snprintf(count, sizeof count, "%5u of %5u bytes written", written, total);
    kit::print_centred(count_row, colour_window, count);
    // The product is taken in 64 bits because written * 30 can pass 32 bits. 4096 of 32768 bytes
    // gives 122880 / 32768, rounded down to 3 blocks. A total of 0 skips the division and shows a
    // full bar. written must not exceed total, as the shaded rest is bar_width - done characters
    // long.
    const int done = total == 0 ? bar_width : static_cast<int>(std::uint64_t{written} * bar_width / total);
    kit::print_at(bar_row, bar_column, colour_window,
                  std::string(static_cast<std::size_t>(done), bar_done) +
                      std::string(static_cast<std::size_t>(bar_width - done), bar_to_do));
    kit::refresh_screen();
}

void close_transfer_progress() { kit::close_window(); }

}  // namespace builder
