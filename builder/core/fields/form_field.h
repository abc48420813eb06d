#pragma once
// One row of the field tables of the editing forms: everything a field is
// apart from where its form draws it. promkit's forms take their masks,
// checks and stores from these rows, and `t720x image set` and `image show`
// walk the same rows, so that the command line refuses what a form refuses,
// with the form's message, and stores what the form stores.
//
// `Entry` is what a form works on while it is open: one text per field and
// the choices (indexes into the value tables) that the checks keep. The
// image changes only when the entry is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "builder/core/image/config_image.h"

namespace builder::core {

template <typename Entry>
struct FormField {
    // The name `image show` prints and `image set` takes.
    std::string_view name = {};
    // The form's input mask, one character a position (see
    // input_mask/input_mask.h), and whether typed letters become upper case
    // (field type "U").
    std::string_view mask = {};
    bool upper = false;
    // The field's text in the entry.
    std::string Entry::*text = nullptr;
    // The check run when the cursor leaves the field, after its mask: the
    // message that refuses the text, or nothing. On acceptance it keeps in
    // the entry what the text chose, and may replace another field's text
    // (another base class starts from its first sub-class). Null: whatever
    // the mask takes is accepted.
    std::optional<std::string> (*check)(Entry&, std::string_view text) = nullptr;
    // What refuses a text that the mask does not take, where the form only
    // beeps: the check's own message. Empty for hexadecimal masks, whose
    // refusals say how the digits are wrong.
    std::string_view refusal = {};
    // The name of the entry's choice, as its description beside the field
    // shows it; null for a field without a value table.
    const char* (*choice_name)(const Entry&) = nullptr;
    // The entry's choice as one number, to tell whether a check changed it;
    // null for a field stored from its text alone.
    int (*choice)(const Entry&) = nullptr;

    // The rest is for fields that are one value of the image (the base
    // addresses are built whole from their form instead).

    // The field's text, and its choice, from the image as the form opens.
    void (*fill)(Entry&, const ConfigImage&) = nullptr;
    // The field's value put into the image from the entry.
    void (*store)(ConfigImage&, const Entry&) = nullptr;
    // The value the image holds (1 or 0 for a yes/no answer, 1 for yes).
    std::uint32_t (*value)(const ConfigImage&) = nullptr;
    // The name that the field's value table gives the image's value, null
    // for a value in no table; the function is null for a field without a
    // table.
    const char* (*value_name)(const ConfigImage&) = nullptr;
    // The question the field answers, where its form asks one.
    std::string_view question = {};
};

// The refusal of a text by a mask, as the form refuses it when the cursor
// leaves the field: a position that does not take its character, or (which a
// form's field cannot hold) more characters than positions. A text that is
// all blank passes, having no value to test. A hexadecimal mask says how the
// digits are wrong; any other gives `own`, the field's check message.
std::optional<std::string> mask_refusal(std::string_view mask, std::string_view text, std::string_view own);

// The number of positions of a mask.
std::size_t mask_width(std::string_view mask);
// Whether every position of a mask takes a hexadecimal digit.
bool is_hex_mask(std::string_view mask);

// A text entered into a field as the form takes it when the cursor leaves
// the field: upper case for a "U" field, blanks to the field's width, its
// mask, then its check. Nothing when it is accepted: the text is then the
// field's in the entry, with what it chose.
template <typename Entry>
std::optional<std::string> enter_field(const FormField<Entry>& field, Entry& entry, std::string_view typed) {
    std::string text(typed);
    if (field.upper) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (auto refused = mask_refusal(field.mask, text, field.refusal)) return refused;
    text.resize(mask_width(field.mask), ' ');
    if (field.check) {
        if (auto refused = field.check(entry, text)) return refused;
    }
    entry.*field.text = text;
    return std::nullopt;
}

// A check of the text alone, for a field's row.
template <typename Entry, std::optional<std::string> (*check)(std::string_view)>
std::optional<std::string> text_check(Entry&, std::string_view text) {
    return check(text);
}

// Whether the checks changed what a field holds between two entries: its
// text or its choice.
template <typename Entry>
bool field_changed(const FormField<Entry>& field, const Entry& before, const Entry& after) {
    if (before.*field.text != after.*field.text) return true;
    return field.choice && field.choice(before) != field.choice(after);
}

}  // namespace builder::core
