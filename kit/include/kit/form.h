#pragma once
// Data-entry forms in the active window, defined anew each time they are
// shown: form_begin, its fields (each optionally followed by
// field_callbacks), form_key_handler, then form_run.
//
// A field has one input position per mask position (the mask characters
// are listed in input_mask/input_mask.h). Tab, Down and Enter go to the next
// field, Shift-Tab and Up to the previous one (both going round); Enter on
// the last field or Ctrl-Enter accepts the form; Esc abandons it. Home,
// End, Left, Right, Backspace and Delete edit within a field; a printable
// key types over the position under the cursor when the mask takes it (a
// blank always), other keys are ignored.
//
// Leaving a field that is not all blank tests each position against its
// mask, then runs the field's check routine; a failed test or a non-zero
// check keeps the cursor in the field, which starts afresh in its start
// mode. Keys queued with queue_key or queue_keys are read first, so a routine
// can type into the field the cursor is in.
//
// Fields are numbered from 0 in the order they were defined.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Field types of form_field.
inline constexpr char field_plain = 0;
inline constexpr char field_upper = 'U';  // typed letters become upper case

// Start modes of form_field.
inline constexpr int start_at_first = 0;   // text shown, cursor on its first position
inline constexpr int start_replace = 1;    // as 0; a printable key typed first replaces the whole value
inline constexpr int start_after_text = 2; // as 1, with the cursor after the text

// Gets the field's text (every position, blanks included); 0 accepts it,
// anything else keeps the cursor in the field. A check that refuses says
// why itself, for example with error_box.
using FieldCheck = std::function<int(const std::string& text)>;
using FieldRoutine = std::function<void()>;
// Gives the form its next key, normally after read_key. Setting `accept`
// ends the form with that key (after the current field passes its tests),
// as Ctrl-Enter does; the key is then not typed.
using FormKeyRoutine = std::function<std::uint16_t(bool& accept)>;

// Starts a form in the active window, dropping one defined but not run.
// kit_error 4 with no window.
int form_begin(std::uint8_t idle_attr, std::uint8_t current_attr);

// The field takes the buffer's text, padded with blanks to its width; the
// buffer must outlive form_run, which writes the field's text back into it
// (at exactly the field's width) when the form is accepted. Errors: 19
// without form_begin; 6 for a mask, field type or start mode it does not
// know; 5 when the field does not fit the window's interior; 8 when the
// buffer's text is longer than the field: the field is still defined,
// holding the text cut to its width.
int form_field(int row, int column, std::string& buffer, std::string_view mask, char field_type, int start_mode,
               FieldCheck check = {}, int help_category = 0);

// Routines run when the cursor enters and leaves the last field defined.
// 19 without form_begin, 7 before its first field.
int field_callbacks(FieldRoutine on_enter, FieldRoutine on_leave);

// The routine the form takes its keys from, and a word that receives the
// key that ended the form (either may be empty).
int form_key_handler(FormKeyRoutine routine, std::uint16_t* key_word = nullptr);

// 0: accepted, every field's text copied into its buffer; 1: Esc
// (kit_error 1), the buffers untouched; -1 when the form could not run:
// 18 none defined, 7 no fields, 4 its window is gone.
int form_run();

// Replaces a field's text (padded or cut to its width, 8 when cut) and
// redraws it: in the form running, or else in the form being defined. A
// running form's current field starts afresh in its start mode. 3 for no
// such field, 18 with no form.
int form_set_field_text(int index, std::string_view text);
// A field's text as the kit holds it, or nothing (kit_error 3 or 18).
std::optional<std::string> form_field_text(int index);

}  // namespace kit
