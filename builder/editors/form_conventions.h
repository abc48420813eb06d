#pragma once
// What the three editing forms share: the F5 selection lists and their
// hint, the form key routine (F5 and F10), the check routines' way of
// refusing, and the question that closes a form.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/form.h"

namespace builder {

// The list F5 opens in the field the cursor is in. A field with a list arms
// it on entering and disarms it on leaving, so that F5 does nothing in a
// field without one. One per form run; the form's routines keep a reference
// to it.
class ArmedList {
public:
    // Gives the last field defined (at interior row, column) its list, with
    // the enter and leave routines that arm and disarm it and show and
    // blank the "Press F5 for selection list" hint below the field.
    void attach(int field_row, int field_column, std::function<void()> list);
    // Blanks the hint line of the field armed, as leaving it does.
    void blank_hint() const;

private:
    friend std::uint16_t form_key(ArmedList& armed, bool& accept);
    std::function<void()> list_;
    bool armed_ = false;
    int hint_row_ = 0;
    int hint_column_ = 0;
};

// The key routine of the editing forms: the next key; F5 runs the armed
// list, F10 accepts the form (after the current field's check). The key is
// given back to the form either way.
std::uint16_t form_key(ArmedList& armed, bool& accept);
// form_key for form_key_handler.
kit::FormKeyRoutine form_key_routine(ArmedList& armed);

// "Is this information correct?" in its own box: 'Y', 'N', or 0 after Esc.
char confirm_form();

// Builds (with `build`, which gives form_key_handler `end_key`) and runs a
// form until the user accepts it: with F10 at once, otherwise with Y to the
// question; any other answer builds it again from the texts as the user
// left them. False when the user leaves the form with Esc.
bool run_until_accepted(const std::function<void()>& build, const std::uint16_t& end_key);

// What a check routine gives the kit: 0 accepts, 1 refuses after the
// message has been shown in an error box.
int refuse_or_accept(const std::optional<std::string>& message);

// Redraws a field's description: the rest of its line blanked, the text in
// the description colour.
void redraw_description(int row, int column, std::string_view text);

// A list window's outer corners on the screen.
struct ListPlace {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const ListPlace&) const = default;
};

// Moved up by whole rows until its bottom row is at most 23, and left by
// whole columns until its right column is at most 77, so that its shadow
// and the status line stay clear.
ListPlace keep_list_on_screen(ListPlace place);
// A list placed by offsets from a field's anchor: the active window's outer
// top row plus the field's row, its outer left column plus the field's
// column; then kept on the screen.
ListPlace list_beside_field(int field_row, int field_column, ListPlace offsets);

// A pick list of the form lists' look, titled, starting on `initial`: the
// index chosen, or -1. The field's help category stays in force inside it.
int run_list(ListPlace place, std::string_view title, const char* const* names, int initial);

// A choice menu of the form lists' look, one item a row from interior row
// 0 at `column`, starting on the first: the index chosen, or -1 after Esc.
// Any other failure of the menu ends the program (code 1). It is opened
// from a form, so the cursor shows again after it.
struct ListMenuItem {
    std::string_view text;
    char quick_select = 0;
};
int run_list_menu(ListPlace place, std::string_view title, const std::vector<ListMenuItem>& items, int column);

// Types a value into the field the cursor is in, as if the user had: Home,
// the text and, when asked, Enter.
void type_into_field(std::string_view text, bool then_enter = false);

}  // namespace builder
