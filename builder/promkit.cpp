#include "builder/promkit.h"

#include <cstdint>
#include <exception>

#include "builder/command_line.h"
#include "build_settings.h"
#include "builder/device_list.h"
#include "builder/help_folders.h"
#include "builder/main_menu.h"
#include "builder/screen_frame.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/help.h"
#include "kit/hot_keys.h"
#include "kit/prompts.h"
#include "kit/video.h"
#include "posix/program_folder.h"
#include "screen/keys.h"

namespace builder {

namespace {

constexpr const char* help_file_name = "PROMKIT.HLP";
constexpr std::uint8_t help_window_colour = 0x4E;
constexpr std::uint8_t help_text_colour = 0x4E;
constexpr std::uint8_t help_reference_colour = 0x4F;
constexpr std::uint8_t help_reference_bar_colour = 0x74;

// The smallest free memory that leaves the block room for the first 128
// bytes of an image.
constexpr std::uint32_t memory_needed = core::memory_reserve + core::initial_valid_length;

void save_screen() {
    kit::read_cursor_position(state.saved_cursor_row, state.saved_cursor_column);
    state.saved_screen = kit::save_screen();
    if (!state.saved_screen) error_exit(exit_code::no_memory);
}

void bind_quit_key() { kit::bind_hot_key(screen::key::alt_x, confirm_quit, 0); }

// The help window suspends every other hot key; Alt-X is bound again inside
// it so that the user can still quit from there.
void on_help_open() {
    add_shadow();
    bind_quit_key();
}

// The help file is looked for in the current folder first, as it always
// was; the folders after it let an installed, unpacked or moved promkit find
// the file that came with it.
void set_up_help() {
    kit::help_setup(help_file_name, screen::key::f1, help_window_colour, help_text_colour, help_reference_colour,
                    help_reference_bar_colour, on_help_open);
    kit::help_set_folders(help_folders(posix::running_program_folder(), settings::data_folder));
}

void allocate_content() {
    const std::uint32_t free_memory = state.machine->free_memory();
    if (free_memory < memory_needed) {
        kit::error_box("Insufficient memory available to continue!!!");
        error_exit(exit_code::no_memory);
    }
    try {
        state.NvramContent.bytes.assign(free_memory - core::memory_reserve, 0);
    } catch (const std::exception&) {  // no memory, or more than a vector can hold
        kit::error_box("Memory Allocation Error!!!");
        error_exit(exit_code::no_memory);
    }
}

// One run's hold on the global state. It starts the state afresh on the
// caller's display and machine and, on every way out of the run (the
// ProgramExit that ends it, or anything else thrown), lets go of what the
// state does not own: the kit's screen copy, freed here while the kit is
// certainly still there, and the caller's display and machine. What the
// run leaves for its caller (image, content block, exit message) stays.
class RunScope {
public:
    RunScope(screen::Display& display, machine::Machine& machine) {
        reset_state();
        state.display = &display;
        state.machine = &machine;
        kit::attach_display(display);
    }
    ~RunScope() {
        state.saved_screen.reset();
        state.display = nullptr;
        state.machine = nullptr;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

}  // namespace

void promkit_main(screen::Display& display, machine::Machine& machine, int argc, const char* const* argv) {
    const RunScope run(display, machine);
    kit::init_video();
    save_screen();
    bind_quit_key();
    set_up_help();
    allocate_content();
    state.ConfigImage = core::default_image;
    read_command_line(argc, argv);
    draw_screen_frame();
    scan_pci_devices();
    main_menu();
    quit_program();
}

}  // namespace builder
