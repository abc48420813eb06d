// Running a form: moving between fields, editing within one, and the tests
// a field passes before the cursor may leave it.
#include <algorithm>
#include <cctype>

#include "kit/core/kit_state.h"
#include "kit/form.h"
#include "kit/forms/form_record.h"
#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace kit {

namespace {

namespace key = screen::key;

bool printable(std::uint16_t k) {
    // The low byte of a key is its character. A key with 0 there is no character and goes on to
    // the editing keys.
    const int ch = k & 0xFF;
    return ch >= 0x20 && ch < 0x7F;
}

int failed(int code) {
    set_error(code);
    return -1;
}

// Keeps a running form where text operations find it, for as long as it
// runs, however it ends.
class RunningRegistration {
public:
    explicit RunningRegistration(RunningForm& running) : running_(&running) {
        form_state().running.push_back(running_);
    }
    ~RunningRegistration() {
        auto& list = form_state().running;
        // Searched for and not simply popped: a routine may have caused a fresh start, after which
        // the list is empty and this form is no longer in it.
        const auto found = std::find(list.begin(), list.end(), running_);
        if (found != list.end()) list.erase(found);
    }
    RunningRegistration(const RunningRegistration&) = delete;
    RunningRegistration& operator=(const RunningRegistration&) = delete;

private:
    RunningForm* running_;
};

// Drives one running form. The key loop in run sends each key either to a change of field, which
// must get through leave, or to edit. Caller routines can do anything to the windows, so
// window_on_top is called after each of them, and a window lost once stays lost for the rest of
// the run.
class FormRunner {
public:
    explicit FormRunner(RunningForm& running) : running_(running), form_(running.form), cursor_(running.cursor) {}

    int run() {
        if (!window_on_top()) return failed(err::no_active_window);
        for (const FormField& field : form_.fields) draw_field(form_, field, false);
        enter(0);
        for (;;) {
            // Set by an enter or leave routine that ran during the previous step; those have no
            // return value to tell it.
            if (lost_window_) return failed(err::no_active_window);
            if (running_.redraw) {
                for (const FormField& field : form_.fields) draw_field(form_, field, false);
                running_.redraw = false;
            }
            draw_field(form_, current(), true);
            place_cursor();
            bool accept = false;
            // A key routine takes the place of read_key altogether, and may accept the form by
            // setting the flag whatever key it returns.
            const std::uint16_t k = form_.key_routine ? form_.key_routine(accept) : read_key();
            if (!window_on_top()) return failed(err::no_active_window);
            // Enter accepts only on the last field: with three fields, at index 2. On the others
            // it falls through to the move below.
            if (accept || k == key::ctrl_enter || (k == key::enter && cursor_.field + 1 == form_.fields.size())) {
                // When the field does not pass, the form is not accepted and the loop goes on in
                // the same field.
                if (leave()) return accepted(k);
            } else if (k == key::esc) {
                return escaped(k);
            } else if (k == key::tab || k == key::down || k == key::enter) {
                move_to((cursor_.field + 1) % form_.fields.size());
            } else if (k == key::shift_tab || k == key::up) {
                // The size is added before 1 is taken off, since the index is unsigned. From field
                // 0 of three this gives (0 + 3 - 1) % 3 = 2, the last one.
                move_to((cursor_.field + form_.fields.size() - 1) % form_.fields.size());
            } else {
                edit(k);
            }
        }
    }

private:
    FormField& current() { return form_.fields[cursor_.field]; }

    // Brings the form's window back on top after a routine, which may have
    // hidden it, shown others or left another one active.
    bool window_on_top() {
        if (lost_window_) return false;
        if (active_window_handle() == form_.window) return true;
        // Unhiding is tried first, then activating a window that is shown but not on top; only
        // when both fail is it given up.
        if (unhide_window(form_.window) == 0 || activate_window(form_.window) == 0) return true;
        lost_window_ = true;
        return false;
    }

    // Enter and leave routines run with the current help category kept
    // around them.
    void run_routine(const FieldRoutine& routine) {
        if (!routine) return;
        // Called through a copy, so the call does not hang on the member it was taken from.
        const FieldRoutine call = routine;
        const bool pushed = push_help_category(current_help_category());
        call();
        // Popped only if the push worked; with a full stack a pop would take an entry that belongs
        // to someone else.
        if (pushed) pop_help_category();
        window_on_top();
    }

    void enter(std::size_t index) {
        cursor_.field = index;
        FormField& field = current();
        make_help_category_current(field.help_category);
        // The help category and the cursor are set before the enter routine runs, so the routine
        // sees its own field's category and any text it sets restarts the cursor after this.
        start_field(field, cursor_);
        run_routine(field.on_enter);
    }

    // Whether the field passes its mask and its check; the cursor stays in
    // it when it does not.
    bool passes() {
        FormField& field = current();
        // The mask is tested before the caller's check, which therefore sees only text that fits
        // the mask.
        if (const auto wrong = input_mask::first_mismatch(field.mask, field.text)) {
            state.screen.beep();
            cursor_.position = static_cast<int>(*wrong);
            // Disarmed so that the next character mends the wrong position and does not wipe the
            // whole value.
            cursor_.replace_armed = false;
            return false;
        }
        if (field.check) {
            const FieldCheck check = field.check;
            const int verdict = check(field.text);
            if (!window_on_top()) return false;
            if (verdict != 0) {
                // A refused check names no position, so the field starts over by its start mode.
                start_field(current(), cursor_);
                return false;
            }
        }
        return true;
    }

    bool leave() {
        if (!passes()) return false;
        // The leave routine runs only after the field has passed. It may lose the window, and then
        // nothing is drawn.
        run_routine(current().on_leave);
        if (lost_window_) return false;
        draw_field(form_, current(), false);
        return true;
    }

    void move_to(std::size_t index) {
        // A field that does not pass keeps the cursor, and the target's enter routine is not run.
        if (leave()) enter(index);
    }

    int accepted(std::uint16_t k) {
        // The callers' strings are written here and nowhere else in the run, all together, so an
        // escaped form leaves them unchanged. They receive the text at full width, padded with
        // blanks.
        for (FormField& field : form_.fields) *field.buffer = field.text;
        if (form_.key_word) *form_.key_word = k;
        set_error(err::none);
        return 0;
    }

    int escaped(std::uint16_t k) {
        // The leave routine runs here without the mask or the check, so that a wrong value cannot
        // hold the user in the form.
        run_routine(current().on_leave);
        if (window_on_top()) draw_field(form_, current(), false);
        if (form_.key_word) *form_.key_word = k;
        set_error(err::escape);
        return 1;
    }

    void place_cursor() {
        const FormField& field = current();
        int column = field.column + cursor_.position;
        const Window* w = active_window();
        // A field that touches the right edge has no cell after it. With width 5 at column 35 of
        // 40, position 5 would be column 40 and is shown at 39; the position itself stays 5.
        if (w && column >= w->interior_columns()) column = field.column + field.width() - 1;
        move_cursor_in_window(field.row, column);
    }

    void edit(std::uint16_t k) {
        FormField& field = current();
        std::string& text = field.text;
        const int width = field.width();
        int& at = cursor_.position;
        if (printable(k)) {
            // Returns without reaching the disarming at the end, because type decides that itself
            // and a refused character must leave it armed.
            type(static_cast<char>(k & 0xFF));
            return;
        }
        if (k == key::home) {
            at = 0;
        } else if (k == key::end) {
            const std::size_t last = text.find_last_not_of(' ');
            at = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
        } else if (k == key::left) {
            at = std::max(0, at - 1);
        } else if (k == key::right) {
            at = std::min(width, at + 1);
        } else if (k == key::backspace) {
            if (at > 0) {
                --at;
                text.erase(static_cast<std::size_t>(at), 1);
                // A blank is added for each character taken out, which keeps one character per
                // mask position. In "ABC" with the cursor at 2, backspace removes the B and leaves
                // "AC", a blank and the cursor at 1.
                text.push_back(' ');
            }
        } else if (k == key::del) {
            if (at < width) {
                text.erase(static_cast<std::size_t>(at), 1);
                text.push_back(' ');
            }
        } else {
            return;  // ignored, and a value still waiting to be replaced stays so
        }
        cursor_.replace_armed = false;
    }

    void type(char ch) {
        FormField& field = current();
        if (field.upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // While replacement is armed the character is judged against the first position, wherever
        // the cursor stands.
        const int at = cursor_.replace_armed ? 0 : cursor_.position;
        if (at >= field.width()) return;
        // Tested before the old value is wiped, so a refused character costs nothing. A blank may
        // be typed anywhere; the mask judges it when the field is left.
        if (ch != ' ' && !input_mask::mask_accepts(field.mask[static_cast<std::size_t>(at)], ch)) return;
        if (cursor_.replace_armed) field.text.assign(field.text.size(), ' ');
        field.text[static_cast<std::size_t>(at)] = ch;
        cursor_.position = at + 1;
        cursor_.replace_armed = false;
    }

    RunningForm& running_;
    Form& form_;
    FormCursor& cursor_;
    bool lost_window_ = false;
};

}  // namespace

int form_run() {
    FormState& forms = form_state();
    if (!forms.defined) return failed(err::no_form);
    // The definition is used up even if a test below fails. Moving it out also lets a routine of
    // this form define and run another.
    RunningForm running{std::move(*forms.defined), FormCursor{}};
    forms.defined.reset();
    if (running.form.fields.empty()) return failed(err::no_input_fields);
    if (!find_window(running.form.window)) return failed(err::no_active_window);
    // Registered before the runner starts, since the first enter routine may already use the text
    // operations, and taken off again on every way out.
    const RunningRegistration registration(running);
    FormRunner runner(running);
    const bool cursor_was_visible = state.screen.cursor_visible();
    show_cursor();
    const int result = runner.run();
    const int error = state.error;
    state.screen.set_cursor_visible(cursor_was_visible);
    set_error(error);
    return result;
}

}  // namespace kit
