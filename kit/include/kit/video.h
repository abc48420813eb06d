#pragma once
// The kit's screen and its video settings. The kit draws into its own
// TextScreen and shows it on the attached Display before every key wait.
#include <cstdint>
#include <memory>

#include "screen/display.h"
#include "screen/text_screen.h"

namespace kit {

enum class VideoAdapter { monochrome, cga, ega, vga };

struct VideoInfo {
    int rows = screen::rows;
    int columns = screen::columns;
    std::uint16_t segment = 0xB800;  // B000h on a monochrome adapter
    VideoAdapter adapter = VideoAdapter::vga;
    bool monochrome = false;  // attributes go through the monochrome mapping
    bool snow_free = false;   // CGA snow elimination asked for
    bool bios_writes = false; // writes through the video BIOS asked for
};

// Options of set_video_option.
inline constexpr int video_snow_free = 1;
inline constexpr int video_bios_writes = 2;
inline constexpr int video_monochrome = 3;

// The display the kit shows its screen on and reads keys from. It must
// outlive the kit's use of it; init_video keeps it, reset drops it.
void attach_display(screen::Display& display);

// Starts the kit afresh (windows, keys, menus, errors) on a blank screen,
// keeping the attached display and the memory limit. A terminal is a colour adapter; a caller that
// knows better may say so. A monochrome adapter turns the mapping on.
void init_video(VideoAdapter adapter = VideoAdapter::vga);
const VideoInfo& video_info();

// Returns 0 when the option is taken, 1 when refused: snow elimination only
// on a CGA. BIOS writing is taken and honoured as plain writes, since every
// write here reaches the same screen.
int set_video_option(int option);

// Forgets everything, the display and the memory limit included.
void reset();

// The screen as the kit has drawn it.
const screen::TextScreen& screen();
// Shows the screen on the display now (the kit also does so at key waits).
void refresh_screen();

// A copy of the whole screen's characters and attributes.
class ScreenCopy {
public:
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

private:
    friend std::unique_ptr<ScreenCopy> save_screen();
    friend int restore_screen(std::unique_ptr<ScreenCopy> copy);
    ScreenCopy() = default;
    screen::TextScreen cells_;
    unsigned generation_ = 0;
};

// Null, with kit_error 2, when there is no memory for the copy.
std::unique_ptr<ScreenCopy> save_screen();
// Puts the copy back and frees it. A null copy gives kit_error 3.
int restore_screen(std::unique_ptr<ScreenCopy> copy);

// Screen coordinates; a position off the screen gives kit_error 5.
void read_cursor_position(int& row, int& column);
int set_cursor_position(int row, int column);
void hide_cursor();
void show_cursor();

// The monochrome mapping: a background of green, cyan, brown or grey gives
// black on light grey, any other white on black; blink and intensity stay.
std::uint8_t monochrome_attribute(std::uint8_t attr);
// A selection bar derived from an attribute: foreground and background
// colours swapped, blink and intensity kept.
std::uint8_t selection_attribute(std::uint8_t attr);

// Testing aid and the stand-in for a machine's finite memory: the bytes the
// kit may hold for what windows cover and for screen copies (0: no limit).
void set_memory_limit(std::size_t bytes);

}  // namespace kit
