/*
 * Numbers the help categories that menus, forms and the file picker hand to the help kit. A menu
 * pushes one as the fall-back while it is open, and its items carry their own. The values are
 * distinct but grouped by screen, not kept in numeric order, and 3 and 11 are given to nothing
 * here.
 */
#pragma once
// Every help category promkit makes current, by where it is current. Items,
// fields and pushes name these, never bare numbers, and the help tests walk
// `all_help_categories` to prove that each one has a text in PROMKIT.HLP.
#include <array>

namespace builder::help {

// Passed by the main menu's Exit item, which has no category of its own. It is left out of
// all_help_categories, so a walk of that list asks for no text for it.
inline constexpr int none = 0;

inline constexpr int main_menu = 1;
inline constexpr int other_config_form = 2;
inline constexpr int load_memory_image = 4;
inline constexpr int save_memory_image = 5;  // also the "Save to File" item
inline constexpr int edit_memory_image = 6;
inline constexpr int write_to_device = 7;
// Out of sequence with its neighbours, so check a new number against the whole header and not just
// the lines around it.
inline constexpr int display_memory_image = 29;

inline constexpr int vendor_id = 8;
inline constexpr int device_id = 9;
inline constexpr int revision_id = 10;
inline constexpr int class_code = 12;
inline constexpr int sub_class_code = 13;
inline constexpr int programming_interface = 14;
inline constexpr int latency_timer = 15;
inline constexpr int multi_function = 16;
inline constexpr int bist_capable = 17;
inline constexpr int interrupt_line = 18;
inline constexpr int interrupt_pin = 19;
inline constexpr int minimum_grant = 20;
inline constexpr int maximum_latency = 21;
inline constexpr int expansion_rom_size = 22;

inline constexpr int edit_base_addresses = 23;
inline constexpr int edit_other_config = 24;
// Shared by the "Exit Menu" items of the load-location and save-method menus.
inline constexpr int exit_menu = 25;
inline constexpr int edit_special_options = 26;

inline constexpr int save_file_type = 27;
inline constexpr int save_file_name = 28;
// The fall-back pushed for both the load-location and the save-method menu.
inline constexpr int load_save_menu = 30;
// Set from the picker's open routine, so that it belongs to the picker's own window.
inline constexpr int load_file_picker = 31;

inline constexpr int base_address_item = 32;
inline constexpr int base_address_type = 33;
inline constexpr int memory_location = 34;
inline constexpr int prefetchable = 35;
inline constexpr int memory_size = 36;
inline constexpr int pass_through_width = 37;

// The special options form pairs these three with core::option_fields by position.
inline constexpr int bus_master_by_addon = 38;
inline constexpr int rdfifo_bpclk = 39;
inline constexpr int wrfifo_bpclk = 40;

inline constexpr int load_from_device = 41;
inline constexpr int load_from_file = 42;
inline constexpr int merge_with_file = 43;

// The size is deduced from the list, so a constant left out still compiles and the walk over the
// list misses it.
inline constexpr std::array all_help_categories = {
    main_menu,          other_config_form,   load_memory_image,     save_memory_image, edit_memory_image,
    write_to_device,    display_memory_image, vendor_id,            device_id,         revision_id,
    class_code,         sub_class_code,      programming_interface, latency_timer,     multi_function,
    bist_capable,       interrupt_line,      interrupt_pin,         minimum_grant,     maximum_latency,
    expansion_rom_size, edit_base_addresses, edit_other_config,     exit_menu,         edit_special_options,
    save_file_type,     save_file_name,      load_save_menu,        load_file_picker,  base_address_item,
    base_address_type,  memory_location,     prefetchable,          memory_size,       pass_through_width,
    bus_master_by_addon, rdfifo_bpclk,       wrfifo_bpclk,          load_from_device,  load_from_file,
    merge_with_file,
};

}  // namespace builder::help
