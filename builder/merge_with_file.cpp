#include "builder/merge_with_file.h"

#include <string_view>

#include "builder/colours.h"
#include "builder/core/files/hex_record_check.h"
#include "builder/core/files/rom_merge.h"
#include "builder/load_save.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/pick_file.h"
#include "kit/prompts.h"
#include "kit/window.h"

namespace builder {

void merge_with_file() {
    const auto chosen = kit::pick_file(7, 10, 22, 70, kit::box_double, kit::attribute_pair(colour_frame, colour_window),
                                       colour_bar, true, "*.*", add_shadow, image_file_filter);
    if (!chosen) {
        kit::error_box("Unable to open Intel Hex file for read");
        return;
    }
    // The merge is a way of saving: the file name, the image and the valid
    // length stay as they are; the content holds what the merge made of it.
    const auto merged = core::merge_image_file(*chosen, state.NvramContent.bytes, state.ConfigImage,
                                         [](std::string_view message) { kit::error_box(message); });
    if (!merged) {
        kit::error_box(merged.error());
        return;
    }
    // The merge takes a damaged record as it reads, as a load does, and
    // says so as a load does: the file now holds what the flipped digit
    // made of its bytes, with the new configuration beside them.
    if (merged->format == core::ImageFormat::intel_hex) {
        if (const auto warning = core::hex_load_warning(merged->faults)) kit::error_box(*warning);
    }
}

}  // namespace builder
