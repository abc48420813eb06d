#include "diag/main_menu.h"

#include "diag/console.h"

namespace diag {

using namespace std::string_view_literals;

// The last piece is empty: it only leaves the cursor at row 22.
const std::string_view banner_text =
    "\x1b[3;15H   \0"
    "\x1b[13;15H           KELDMONT CORP.\0"
    "\x1b[14;15H4150 Quarry Lane, Suite 7\0"
    "\x1b[15;15HBrookfield Falls, NH 03899\0"
    "\x1b[22;15H$"sv;

const std::string_view main_menu_text =
    "\x1b[3;23HKELD PCI Linkwright\0"
    "\x1b[4;21H----------------------\0"
    "\x1b[5;20H1. Configuration registers\0"
    "\x1b[6;20H2. Operation registers\0"
    "\x1b[7;20H3. Run Diagnostics\0"
    "\x1b[8;20Hq. exit program$"sv;

void show_banner() {
    clear_screen();
    put_text(banner_text);
}

void run_main_menu() {
    for (;;) {
        clear_screen();
        put_text(main_menu_text);
        // Keys that choose nothing are read past without drawing again.
        for (;;) {
            const std::uint8_t ch = wait_char();
            if (ch == 'q' || ch == 'Q') {
                clear_screen();
                exit_program();
            }
        }
    }
}

}  // namespace diag
