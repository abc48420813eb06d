/*
 * Turns the kit's error codes into text. Both forms of kit_error_text end in the same table
 * lookup; the one without an argument feeds it the code kept in the shared state, which set_error
 * writes. Reading the code or its text does not clear it.
 */
#include "kit/kit_error.h"

#include <array>

#include "kit/core/kit_state.h"

namespace kit {

namespace {

// The position in the table is the error code, so the order must follow the err constants. A text
// left out at the end would still compile and come out empty.
constexpr std::array<std::string_view, err::count> error_texts = {
    "No error",
    "Escape key was pressed",
    "Memory allocation error",
    "Record not found",
    "No active window",
    "Invalid coordinates",
    "Invalid format string",
    "No input fields defined",
    "String is too long",
    "Invalid box type",
    "Window has no border",
    "No hidden windows",
    "Window is not hidden",
    "No selectable menu items",
    "No menu items defined",
    "No end of menu specified",
    "No menu defined",
    "No begin of menu specified",
    "No form defined",
    "No begin of form specified",
    "No help record defined",
    "Help stack overflow",
    "Help stack underflow",
    "DOS error",
    "No files matched filespec",
    "Invalid tag identifier",
    "Path invalid or not found",
};

}  // namespace

int kit_error() { return state.error; }

std::string_view kit_error_text(int code) {
    if (code < 0 || code >= err::count) return "Unknown error";
    return error_texts[static_cast<std::size_t>(code)];
}

std::string_view kit_error_text() { return kit_error_text(state.error); }

}  // namespace kit
