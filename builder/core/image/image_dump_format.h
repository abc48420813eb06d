#pragma once
// The image written out as text the way "Display Memory Image" shows it:
// sixteen double words. Pure formatting; the command that puts the lines in
// a window is the program's.
#include <array>
#include <string>

#include "builder/core/image/config_image.h"

namespace builder::core {

inline constexpr int image_dump_line_count = 16;

// Line k shows the double word at image offset 4k, most significant byte
// first, in lower-case hex, then the offset in upper-case hex, e.g.
// "00 00 e0 00 - 04h".
std::array<std::string, image_dump_line_count> image_dump_lines(const ConfigImage& image);

}  // namespace builder::core
