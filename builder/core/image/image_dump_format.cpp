/*
 * Takes the image's bytes once and formats four of them into each line.
 */
#include "builder/core/image/image_dump_format.h"

#include <cstdio>

namespace builder::core {

std::array<std::string, image_dump_line_count> image_dump_lines(const ConfigImage& image) {
    const ImageBytes bytes = image_bytes(image);
    std::array<std::string, image_dump_line_count> lines;
    for (int k = 0; k < image_dump_line_count; ++k) {
        const int o = 4 * k;
        char line[32];
        std::snprintf(line, sizeof line, "%2.2x %2.2x %2.2x %2.2x - %2.2Xh", bytes[o + 3], bytes[o + 2], bytes[o + 1],
                      bytes[o], o);
        lines[k] = line;
    }
    return lines;
}

}  // namespace builder::core
