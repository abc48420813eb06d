/*
 * Draws the program's two fixed screens and turns single keys into calls of the working screens.
 * Each of those runs to its end before the menu is drawn again, because the menu loop clears the
 * screen at the top of each round. The loop has no exit of its own: leaving goes through
 * exit_program.
 */
#include "diag/main_menu.h"

#include "diag/config_screen.h"
#include "diag/console.h"
#include "diag/diagnostics.h"
#include "diag/operation_screen.h"

namespace diag {

using namespace std::string_view_literals;

// The last piece is empty: it only leaves the cursor at row 22.
const std::string_view banner_text =
    "\x1b[3;15H   \0"
    "\x1b[13;15H           KELDMONT CORP.\0"
    "\x1b[14;15H4150 Quarry Lane, Suite 7\0"
    "\x1b[15;15HBrookfield Falls, NH 03899\0"
    "\x1b[22;15H$"sv;

// The sv suffix keeps the length of the whole literal; taken as a plain C string, the text would
// end at its first NUL.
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
        for (bool chosen = false; !chosen;) {
            switch (wait_char()) {
                case '1': config_register_screen(); chosen = true; break;
                case '2': operation_register_screen(); chosen = true; break;
                case '3': run_diagnostics(); chosen = true; break;
                case 'q':
                case 'Q':
                    clear_screen();
                    exit_program();
                default: break;
            }
        }
    }
}

}  // namespace diag
