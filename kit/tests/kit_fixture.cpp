#include "kit_fixture.h"

#include "kit/window.h"

namespace kit_test {

void KitTest::SetUp() {
    kit::reset();
    kit::attach_display(display);
    kit::init_video();
}

void KitTest::TearDown() { kit::reset(); }

void KitTest::paint_pattern() {
    // Drawn into a borderless window over the whole screen, as a program
    // draws its background.
    const int handle = kit::open_window(0, 0, 24, 79, kit::box_none, 0x07, 0x07);
    ASSERT_NE(handle, 0);
    for (int r = 0; r < screen::rows; ++r) {
        std::string line;
        for (int c = 0; c < screen::columns; ++c) line += static_cast<char>('!' + (r * 7 + c) % 90);
        for (int c = 0; c < screen::columns; ++c) {
            kit::print_at(r, c, static_cast<std::uint8_t>((r * 3 + c) % 127 + 1), line.substr(static_cast<std::size_t>(c), 1));
        }
    }
}

}  // namespace kit_test
