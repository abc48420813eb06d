/*
 * Hides the main menu window, runs a menu whose items call the three editors directly, and shows
 * the main menu again once the run ends. The menu window's handle sits in the shared state while
 * the menu is open, because the editors use it to hide that window and bring it back around their
 * own.
 */
#include "builder/edit_menu.h"

#include "builder/colours.h"
#include "builder/editors/base_addresses.h"
#include "builder/editors/other_registers.h"
#include "builder/editors/special_options.h"
#include "builder/help_categories.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

// The editors hide this window while they run and show it again after.
void on_edit_menu_open() {
    kit::hide_cursor();
    add_shadow();
    kit::set_window_title("[ Edit Menu ]", kit::title_centred, colour_frame);
    // The handle exists only once the window is open, so it is recorded here, before an item can
    // start an editor.
    state.edit_menu_window = kit::active_window_handle();
}

}  // namespace

void edit_menu() {
    namespace item = edit_menu_item;
    hide_window_of(state.main_menu_window);
    kit::menu_begin(9, 20, 19, 60, kit::box_single, kit::attribute_pair(colour_frame, colour_window),
                    on_edit_menu_open);
    kit::menu_item(1, 3, "Edit Base Addresses", 'B', item::base_addresses, 0, edit_base_addresses, 0,
                   help::edit_base_addresses);
    kit::menu_item(3, 3, "Edit Other Configuration Registers", 'O', item::other_registers, 0, edit_other_registers, 0,
                   help::edit_other_config);
    kit::menu_item(5, 3, "Edit Special Options", 'S', item::special_options, 0, edit_special_options, 0,
                   help::edit_special_options);
    kit::menu_item(7, 3, "Exit Menu", 'x', item::exit, 0, {}, 0, help::exit_menu);
    kit::menu_end(item::base_addresses, kit::menu_column, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    // A result of -1 covers both Esc and a real failure; only an error code above escape ends the
    // program.
    if (kit::menu_run() == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    state.edit_menu_window = 0;
    kit::unhide_window(state.main_menu_window);
}

}  // namespace builder
