#pragma once
// What "Display Memory Image" shows: the image as sixteen double words.
#include <array>
#include <string>

#include "builder/config_image.h"

namespace builder {

inline constexpr int image_display_line_count = 16;

// Line k shows the double word at image offset 4k, most significant byte
// first, in lower-case hex, then the offset in upper-case hex, e.g.
// "00 00 e0 00 - 04h".
std::array<std::string, image_display_line_count> image_display_lines(const ConfigImage& image);

}  // namespace builder
