/*
 * Builds and runs the main menu, whose items carry the program's commands as their actions.
 * Opening the window records its handle in shared state, and the load and save commands use that
 * handle to hide the menu while they work and show it again afterwards.
 */
#include "builder/main_menu.h"


#include "builder/colours.h"
#include "builder/device_transfer.h"
#include "builder/display_image_command.h"
#include "builder/edit_menu.h"
#include "builder/help_categories.h"
#include "builder/load_save.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/help.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

// Runs as the menu's open routine, while the new window is the active one; the handle taken here
// would otherwise name another window.
void on_main_menu_open() {
    kit::hide_cursor();
    add_shadow();
    kit::set_window_title("[ Main Menu ]", kit::title_centred, colour_frame);
    state.main_menu_window = kit::active_window_handle();
}

}  // namespace

void main_menu() {
    namespace item = main_menu_item;
    kit::help_push(help::main_menu);
    kit::menu_begin(8, 20, 22, 60, kit::box_single, kit::attribute_pair(colour_frame, colour_window),
                    on_main_menu_open);
    kit::menu_item(1, 10, "Load Memory Image", 'L', item::load, 0, load_memory_image, 0,
                   help::load_memory_image);
    kit::menu_item(3, 10, "Save Memory Image", 'S', item::save, 0, save_memory_image, 0,
                   help::save_memory_image);
    kit::menu_item(5, 10, "Edit Memory Image", 'E', item::edit, 0, edit_menu, 0,
                   help::edit_memory_image);
    kit::menu_item(7, 10, "Write to Device", 'W', item::write, 0, write_to_device, 0,
                   help::write_to_device);
    kit::menu_item(9, 10, "Display Memory Image", 'D', item::display, 0, display_image, 0,
                   help::display_memory_image);
    // Has no action to call, unlike the items above.
    kit::menu_item(11, 10, "Exit", 'x', item::exit, 0, {}, 0, help::none);
    // With no PCI device counted there is nothing to write to. The item is named by its tag, so it
    // has to be defined first.
    if (state.PciDeviceCount == 0) kit::menu_disable_item(item::write);
    kit::menu_end(item::load, kit::menu_column, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    // Esc also gives -1, so only an error code above err::escape is fatal. error_exit then throws,
    // and the help_drop below is not reached.
    if (kit::menu_run() == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    kit::help_drop();
}

}  // namespace builder
