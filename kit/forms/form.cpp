// Defining a form: form_begin, form_field, field_callbacks,
// form_key_handler; and the texts of its fields.
#include <new>
#include <vector>

#include "kit/core/kit_state.h"
#include "kit/form.h"
#include "kit/forms/form_record.h"
#include "kit/kit_error.h"
#include "kit/window.h"

namespace kit {

namespace {

// The forms' state together with the generation of the kit's state it belongs to; form_state
// compares the two to notice a fresh start.
struct FormStateOfGeneration {
    FormState forms;
    unsigned generation = 0;
};
FormStateOfGeneration form_slot;

// A window shown or hidden.
const Window* window_of(int handle) {
    for (const std::vector<Window>* list : {&state.windows, &state.hidden}) {
        for (const Window& w : *list) {
            if (w.handle == handle) return &w;
        }
    }
    return nullptr;
}

// A literal 'u' is taken besides the two constants; form_field treats whatever is not field_plain
// as upper case.
bool known_field_type(char type) { return type == field_plain || type == field_upper || type == 'u'; }

bool known_start_mode(int mode) { return mode >= start_at_first && mode <= start_after_text; }

bool all_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The field a text operation names, in the innermost running form or else
// in the form being defined; sets kit_error when there is none.
FormField* field_named(int index, RunningForm*& running) {
    FormState& forms = form_state();
    // A running form comes before one being defined, so a routine that defines a further form
    // still reaches the fields of its own until the new one runs.
    running = forms.running.empty() ? nullptr : forms.running.back();
    Form* form = running ? &running->form : (forms.defined ? &*forms.defined : nullptr);
    if (!form) {
        set_error(err::no_form);
        return nullptr;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= form->fields.size()) {
        set_error(err::not_found);
        return nullptr;
    }
    return &form->fields[static_cast<std::size_t>(index)];
}

}  // namespace

FormState& form_state() {
    // A fresh start does not touch the forms itself. The first call after it finds the generations
    // unequal and drops the definition and the list of running forms, so other code should come
    // through here and not keep the reference across a routine.
    if (form_slot.generation != state.generation) {
        form_slot.forms = FormState{};
        form_slot.generation = state.generation;
    }
    return form_slot.forms;
}

bool fit_to_width(std::string& text, int width) {
    const auto w = static_cast<std::size_t>(width);
    // Compared before the resize, which loses the old length. With width 4, "AB" is padded to four
    // characters and gives true, while "ABCDE" becomes "ABCD" and gives false.
    const bool whole = text.size() <= w;
    text.resize(w, ' ');
    return whole;
}

void draw_field(const Form& form, const FormField& field, bool current) {
    std::uint8_t attr = current ? form.current_attr : form.idle_attr;
    // Mapped to monochrome both colours may come out alike; the field being
    // edited then shows as the swap of the idle one.
    if (current && state.video.monochrome) attr = selection_attribute(monochrome_attribute(form.idle_attr));
    print_at(field.row, field.column, attr, field.text);
}

void start_field(const FormField& field, FormCursor& cursor) {
    // In the other start modes the first accepted character replaces the whole value; a key that
    // edits or moves within the field disarms this.
    cursor.replace_armed = field.start_mode != start_at_first;
    cursor.position = 0;
    if (field.start_mode == start_after_text && !all_blank(field.text)) {
        // For "AB" padded to four the last non-blank is at 1, so the cursor goes to 2. A full
        // field gives its width, the place just after it, which FormCursor allows.
        cursor.position = static_cast<int>(field.text.find_last_not_of(' ')) + 1;
    }
}

int form_begin(std::uint8_t idle_attr, std::uint8_t current_attr) {
    FormState& forms = form_state();
    // Dropped before the window is checked, so a form_begin that fails also leaves no earlier
    // definition behind.
    forms.defined.reset();
    const int window = active_window_handle();
    if (window == 0) return set_error(err::no_active_window);
    Form form;
    form.window = window;
    form.idle_attr = idle_attr;
    form.current_attr = current_attr;
    try {
        forms.defined.emplace(std::move(form));
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    return set_error(err::none);
}

int form_field(int row, int column, std::string& buffer, std::string_view mask, char field_type, int start_mode,
               FieldCheck check, int help_category) {
    FormState& forms = form_state();
    if (!forms.defined) return set_error(err::no_form_begin);
    std::optional<InputMask> positions = input_mask::parse_input_mask(mask);
    if (!positions || !known_field_type(field_type) || !known_start_mode(start_mode)) {
        return set_error(err::invalid_format);
    }
    // The window is looked up again, hidden ones included, because it may have been hidden or
    // removed since form_begin.
    const Window* window = window_of(forms.defined->window);
    if (!window) return set_error(err::no_active_window);
    const int width = static_cast<int>(positions->size());
    // The field must fit in one row of the interior. In a window 40 columns wide a field of 5 may
    // start at column 35, ending at 39, but not at 36.
    if (row < 0 || column < 0 || row >= window->interior_rows() || column + width > window->interior_columns()) {
        return set_error(err::invalid_coordinates);
    }
    try {
        FormField field;
        field.row = row;
        field.column = column;
        // Only the address is kept and it is written when the form is accepted, so the caller's
        // string must outlive the run.
        field.buffer = &buffer;
        field.mask = std::move(*positions);
        field.upper = field_type != field_plain;
        field.start_mode = start_mode;
        field.check = std::move(check);
        field.help_category = help_category;
        // Editing works on this copy, which leaves the caller's string alone until then.
        field.text = buffer;
        const bool whole = fit_to_width(field.text, width);
        forms.defined->fields.push_back(std::move(field));
        // A value that is too long is reported, yet the field has been added with the cut text.
        return set_error(whole ? err::none : err::string_too_long);
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
}

int field_callbacks(FieldRoutine on_enter, FieldRoutine on_leave) {
    FormState& forms = form_state();
    if (!forms.defined) return set_error(err::no_form_begin);
    if (forms.defined->fields.empty()) return set_error(err::no_input_fields);
    // The routines go to the field added last, so this call has to follow its form_field and come
    // before the next one.
    FormField& field = forms.defined->fields.back();
    field.on_enter = std::move(on_enter);
    field.on_leave = std::move(on_leave);
    return set_error(err::none);
}

int form_key_handler(FormKeyRoutine routine, std::uint16_t* key_word) {
    FormState& forms = form_state();
    if (!forms.defined) return set_error(err::no_form_begin);
    forms.defined->key_routine = std::move(routine);
    // Kept by address and written when the run is accepted or escaped; null means the caller does
    // not want the key.
    forms.defined->key_word = key_word;
    return set_error(err::none);
}

int form_set_field_text(int index, std::string_view text) {
    RunningForm* running = nullptr;
    FormField* field = field_named(index, running);
    // field_named has already set the error that is returned here.
    if (!field) return state.error;
    std::string fitted(text);
    const bool whole = fit_to_width(fitted, field->width());
    field->text = std::move(fitted);
    if (running) {
        const bool current = &running->form.fields[running->cursor.field] == field;
        // The old cursor position belonged to the old text, so the field starts over by its start
        // mode.
        if (current) start_field(*field, running->cursor);
        // print_at draws in the active window. With another one on top the field would land there,
        // so the run loop is asked to redraw once its own window is back.
        if (active_window_handle() == running->form.window) {
            draw_field(running->form, *field, current);
        } else {
            running->redraw = true;
        }
    }
    return set_error(whole ? err::none : err::string_too_long);
}

std::optional<std::string> form_field_text(int index) {
    RunningForm* running = nullptr;
    const FormField* field = field_named(index, running);
    if (!field) return std::nullopt;
    set_error(err::none);
    // The text comes at full width, trailing blanks included.
    return field->text;
}

}  // namespace kit
