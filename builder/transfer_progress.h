#pragma once
// A small window that shows how far a write to a device's nvRAM has got.
// Writing a large flash part takes the better part of half a minute, and the
// screen would otherwise sit still for all of it. Nothing opens above the
// window while it is shown.
#include <cstdint>

namespace builder {

// Opens the window, showing nothing written yet of `total` bytes.
void open_transfer_progress(std::uint32_t total);

// Shows `written` of `total` bytes, on the display at once.
void show_transfer_progress(std::uint32_t written, std::uint32_t total);

// Closes the window; the screen is as it was before it opened.
void close_transfer_progress();

}  // namespace builder
