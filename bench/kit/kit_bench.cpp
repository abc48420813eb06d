// What the window kit costs for the work a screen change does most: a
// window over the whole screen opened, drawn into and closed again.
#include <benchmark/benchmark.h>

#include "kit/menu.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/headless_display.h"
#include "screen/keys.h"

namespace {

// Each benchmark begins from this state: one borderless window over all 25 rows and 80 columns,
// lying under whatever is measured.
void start(screen::HeadlessDisplay& display) {
    kit::reset();
    kit::attach_display(display);
    kit::init_video();
    kit::set_fill_character(0xB0);
    kit::open_window(0, 0, 24, 79, kit::box_none, 0x3C, 0x3C);  // a program's background
    // Set only after the background is open, so that the windows opened later are filled with
    // spaces instead of 0xB0.
    kit::set_fill_character(' ');
}

void full_screen_window(benchmark::State& bench) {
    screen::HeadlessDisplay display;
    start(display);
    for (auto _ : bench) {
        const int handle = kit::open_window(0, 0, 24, 79, kit::box_double, 0x1B, 0x1B);
        kit::draw_window_shadow(0x07);
        kit::set_window_title("[ Help ]", kit::title_centred, 0x1B);
        kit::print_centred(0, 0x1E, "T720x Non-Volatile Memory Builder");
        kit::write_text("\nA line of text that is written at the cursor.\n");
        // Closing within the iteration keeps windows from piling up, so every pass starts with the
        // background alone.
        kit::close_window();
        benchmark::DoNotOptimize(handle);
    }
    benchmark::DoNotOptimize(kit::screen().at(12, 40));
    // Done while display, a local of this function, still exists.
    kit::reset();
}
BENCHMARK(full_screen_window);

void hide_and_unhide_a_buried_window(benchmark::State& bench) {
    screen::HeadlessDisplay display;
    start(display);
    const int menu = kit::open_window(8, 20, 22, 60, kit::box_single, 0x1B, 0x1B);
    kit::draw_window_shadow(0x07);
    // Covers rows 8 to 21 of the menu window and its full width, leaving only its bottom row 22
    // outside.
    kit::open_window(3, 8, 21, 71, kit::box_single, 0x4E, 0x4E);
    for (auto _ : bench) {
        // hide_window takes no handle, so the menu window has to be made the active one first.
        kit::activate_window(menu);
        kit::hide_window();
        kit::unhide_window(menu);
    }
    kit::reset();
}
BENCHMARK(hide_and_unhide_a_buried_window);

void column_menu_with_six_items(benchmark::State& bench) {
    screen::HeadlessDisplay display;
    start(display);
    for (auto _ : bench) {
        kit::menu_begin(8, 20, 22, 60, kit::box_single, kit::attribute_pair(0x1B, 0x1B));
        // The six items stand on every other row, 1 to 11, with tags 0 to 5.
        for (int i = 0; i < 6; ++i) kit::menu_item(1 + 2 * i, 10, "Display Memory Image", 'D', i);
        kit::menu_end(0, kit::menu_column, 0, 0, 0x1B, 0x1E, 0x19, 0x31);
        // Queued afresh in each pass and before menu_run, since nobody is there to press keys once
        // it is running.
        display.add_keys({screen::key::down, screen::key::down, screen::key::enter});
        benchmark::DoNotOptimize(kit::menu_run());
    }
    kit::reset();
}
BENCHMARK(column_menu_with_six_items);

}  // namespace

BENCHMARK_MAIN();
