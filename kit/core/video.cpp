/*
 * Looks after the screen side of the shared state: fresh starts, video options, the cursor, saved
 * screens and the attribute mappings. The operations change the text screen held in the state, and
 * refresh_screen hands it to the attached display, if there is one. init_video and reset replace
 * the whole state and give it a new generation number, by which a saved copy later tells whether
 * it still counts against the memory budget.
 */
#include "kit/video.h"

#include <new>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"

namespace kit {

namespace {

// Bumped at every fresh start, so that a copy made before it is not counted
// against the new state's memory.
unsigned generations = 0;

void start_afresh(screen::Display* display, std::size_t memory_limit) {
    state = State{};
    state.display = display;
    state.memory_limit = memory_limit;
    state.generation = ++generations;
}

}  // namespace

void attach_display(screen::Display& display) { state.display = &display; }

void init_video(VideoAdapter adapter) {
    // Both arguments are passed by value, because start_afresh wipes the state they come from
    // before it stores them again.
    start_afresh(state.display, state.memory_limit);
    state.video.adapter = adapter;
    if (adapter == VideoAdapter::monochrome) {
        state.video.monochrome = true;
        state.screen.set_monochrome(true);
        state.video.segment = 0xB000;
    }
}

const VideoInfo& video_info() { return state.video; }

int set_video_option(int option) {
    // Cleared first and left so: a refused option shows in the return value 1, not in kit_error.
    set_error(err::none);
    switch (option) {
        case video_snow_free:
            if (state.video.adapter != VideoAdapter::cga) return 1;
            state.video.snow_free = true;
            return 0;
        case video_bios_writes:
            state.video.bios_writes = true;
            return 0;
        case video_monochrome:
            // The screen says so too: the display then shows the marks of
            // quick-select letters, which the mapping makes look like the
            // text around them.
            state.video.monochrome = true;
            state.screen.set_monochrome(true);
            return 0;
        default:
            return 1;
    }
}

void reset() { start_afresh(nullptr, 0); }

const screen::TextScreen& screen() { return state.screen; }

void refresh_screen() {
    if (state.display) state.display->present(state.screen);
}

ScreenCopy::~ScreenCopy() {
    // A copy from an earlier generation was counted in a state that is gone; taking it off here
    // would undercount the copies made since.
    if (generation_ == state.generation && state.screen_copies > 0) --state.screen_copies;
}

std::unique_ptr<ScreenCopy> save_screen() {
    if (!memory_available(sizeof(screen::Cell) * screen::rows * screen::columns)) {
        set_error(err::no_memory);
        return nullptr;
    }
    std::unique_ptr<ScreenCopy> copy;
    try {
        copy.reset(new ScreenCopy);
    } catch (const std::bad_alloc&) {
        set_error(err::no_memory);
        return nullptr;
    }
    copy->cells_ = state.screen;
    copy->generation_ = state.generation;
    // Counted only once the copy exists and carries its generation, so that its destructor takes
    // off exactly what was added here.
    ++state.screen_copies;
    set_error(err::none);
    return copy;
}

// Takes ownership, so the copy is freed on return and its memory is no longer counted. Only the
// cells are put back; the cursor stays where it is.
int restore_screen(std::unique_ptr<ScreenCopy> copy) {
    if (!copy) return set_error(err::not_found);
    for (int r = 0; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) state.screen.at(r, c) = copy->cells_.at(r, c);
    }
    return set_error(err::none);
}

void read_cursor_position(int& row, int& column) {
    row = state.screen.cursor_row();
    column = state.screen.cursor_col();
    set_error(err::none);
}

int set_cursor_position(int row, int column) {
    if (!screen::TextScreen::inside(row, column)) return set_error(err::invalid_coordinates);
    state.screen.set_cursor(row, column);
    return set_error(err::none);
}

void hide_cursor() {
    state.screen.set_cursor_visible(false);
    set_error(err::none);
}

void show_cursor() {
    state.screen.set_cursor_visible(true);
    set_error(err::none);
}

std::uint8_t monochrome_attribute(std::uint8_t attr) {
    const int background = (attr >> 4) & 0x07;
    const bool light = background == 2 || background == 3 || background == 6 || background == 7;
    // Bits 0x88 pass through and the colours become light on dark or the reverse. For 0x1E the
    // background is 1, which is not light, giving 0x07 | 0x08 = 0x0F; for 0x30 it is 3, giving
    // 0x70.
    return static_cast<std::uint8_t>((light ? 0x70 : 0x07) | (attr & 0x88));
}

std::uint8_t selection_attribute(std::uint8_t attr) {
    // Swaps the two three-bit colours and leaves bits 0x88 in place: 0x1E gives 0x60 | 0x01 | 0x08
    // = 0x69.
    return static_cast<std::uint8_t>((attr & 0x07) << 4 | (attr & 0x70) >> 4 | (attr & 0x88));
}

void set_memory_limit(std::size_t bytes) { state.memory_limit = bytes; }

}  // namespace kit
