// Setting help up and the operations on the current category and the help
// stack that programs call.
#include "kit/help/help_engine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "kit/core/kit_state.h"
#include "kit/help.h"
#include "kit/help/help_category.h"
#include "kit/help/help_window.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "posix/program_folder.h"

namespace kit {

namespace {

int remove_help() {
    HelpSettings& help = state.help_settings;
    if (!help.defined) return set_error(err::no_help);
    // The key is unbound before the reset, because the reset overwrites help.key and the bound key
    // would then be lost.
    bind_hot_key(help.key, {}, 0);
    help = HelpSettings{};
    clear_help_categories();
    return set_error(err::none);
}

// Each operation on categories first needs help to be there.
template <class Operation>
int with_help(Operation operation, int failure) {
    // The operation runs only once help is defined, so without it the categories and their stack
    // stay untouched. A false result turns into the failure code the caller chose.
    if (!state.help_settings.defined) return set_error(err::no_help);
    return set_error(operation() ? err::none : failure);
}

}  // namespace

std::vector<std::string> help_file_places(const std::string& name, const std::vector<std::string>& folders) {
    std::vector<std::string> places{name};
    if (name.find('/') != std::string::npos) return places;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string place = folder.back() == '/' ? folder + name : folder + "/" + name;
        // Duplicates are found by comparing the joined text. For "app.hlp" with folders "/opt/x/",
        // "" and "/opt/x", the result is "app.hlp" and then "/opt/x/app.hlp" once, since both
        // spellings of the folder join to the same path.
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(std::move(place));
    }
    return places;
}

std::vector<std::string> help_folders() {
    // A list that was set but is empty still counts as set: the program's folder is not added, and
    // a bare name is then tried in the current directory alone.
    if (state.help_folders) return *state.help_folders;
    return {posix::running_program_folder()};
}

int help_set_folders(std::vector<std::string> folders) {
    state.help_folders = std::move(folders);
    return set_error(err::none);
}

int help_setup(const char* file_name, std::uint16_t help_key, std::uint8_t window_attr,
               std::uint8_t text_attr, std::uint8_t reference_attr, std::uint8_t reference_bar_attr,
               HelpOpenRoutine open_routine) {
    if (file_name == nullptr) return remove_help();
    // Built aside from the shared state, so that running out of memory while copying the name
    // leaves any earlier setup in force.
    HelpSettings settings;
    try {
        settings.file_name = file_name;
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    settings.defined = true;
    settings.key = help_key;
    settings.window_attr = window_attr;
    settings.text_attr = text_attr;
    settings.reference_attr = reference_attr;
    settings.reference_bar_attr = reference_bar_attr;
    settings.open_routine = std::move(open_routine);

    HelpSettings& help = state.help_settings;
    // The new key is bound before anything is given up: if that fails, the earlier settings and
    // their key remain as they were.
    if (bind_hot_key(help_key, show_help, 0) != 0) return state.error;
    // Set up again with another key: the old one no longer opens help.
    if (help.defined && help.key != help_key) bind_hot_key(help.key, {}, 0);
    // This comes last because the comparison and the unbinding above still need the old key.
    help = std::move(settings);
    return set_error(err::none);
}

int help_push(int category) {
    return with_help([category] { return push_help_category(category); }, err::help_stack_overflow);
}

int help_push_current() { return help_push(current_help_category()); }

int help_pop() { return with_help(pop_help_category, err::help_stack_underflow); }

int help_drop() { return with_help(drop_help_category, err::help_stack_underflow); }

int help_set_category(int category) {
    // The operation always returns true, so the failure code passed here is never used; the one
    // error this can report is that help is not defined.
    return with_help(
        [category] {
            make_help_category_current(category);
            record_help_category_in_window(category);
            return true;
        },
        err::none);
}

}  // namespace kit
