#pragma once
// Forms as defined and as running. Internal to the kit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/form.h"
#include "input_mask/input_mask.h"

namespace kit {

using input_mask::InputMask;

struct FormField {
    int row = 0;
    int column = 0;
    std::string* buffer = nullptr;
    InputMask mask;
    bool upper = false;
    int start_mode = start_at_first;
    FieldCheck check;
    int help_category = 0;
    FieldRoutine on_enter;
    FieldRoutine on_leave;
    std::string text;  // one character per mask position
    int width() const { return static_cast<int>(mask.size()); }
};

struct Form {
    int window = 0;  // handle of the window the form lives in
    std::uint8_t idle_attr = 0x07;
    std::uint8_t current_attr = 0x70;
    std::vector<FormField> fields;
    FormKeyRoutine key_routine;
    std::uint16_t* key_word = nullptr;
};

// Where the cursor is in a running form.
struct FormCursor {
    std::size_t field = 0;
    int position = 0;            // 0 to the field's width (just after it)
    bool replace_armed = false;  // the next printable key replaces the value
};

struct RunningForm {
    Form form;
    FormCursor cursor;
    // A field's text changed while another window was on top.
    bool redraw = false;
};

// The forms' share of the kit's state. It follows the kit's fresh starts:
// after init_video or reset it is empty again.
struct FormState {
    std::optional<Form> defined;
    // Innermost last: a routine of one form may run another.
    std::vector<RunningForm*> running;
};

FormState& form_state();

// A text made exactly `width` characters long; false when it had to be cut.
bool fit_to_width(std::string& text, int width);

// Draws a field of the form in the active window.
void draw_field(const Form& form, const FormField& field, bool current);
// Puts a field's cursor where its start mode says.
void start_field(const FormField& field, FormCursor& cursor);

}  // namespace kit
