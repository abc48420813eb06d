#pragma once
// The checks of the editors' fields, as pure functions of the text typed
// (and of the other fields a check depends on). A `check_*` function gives
// the message that refuses the text, or nothing when the text is accepted;
// the forms show the message in an error box, the command line prints it.
// A `choose_*` function gives what an accepted text selects (an index into
// the field's value table, or the value itself), or the message. The field
// tables beside this file put them to their fields.
//
// Hexadecimal fields are read as they are typed into a form: blanks, one to
// eight hexadecimal digits in either case, blanks. A text that is all blank
// has no value; its checks accept it and what it selects stays what it was,
// so that blanking a field keeps the value the image holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "posix/result.h"

namespace builder::core {

namespace check_message {
inline constexpr std::string_view vendor_id = "0xffff is an invalid VENDOR ID";
inline constexpr std::string_view latency = "Latency Timer must be a multiple of 8";
inline constexpr std::string_view yes_no = "Press Y for Yes, or N for No";
inline constexpr std::string_view base_class = "Invalid Base Class Code";
inline constexpr std::string_view subclass = "Invalid Sub-Class Code";
inline constexpr std::string_view int_pin = "Invalid Interrupt Pin";
inline constexpr std::string_view rom_size = "Invalid Expansion ROM Size";
inline constexpr std::string_view mem_location = "Memory Location must be 0 or 1";
inline constexpr std::string_view mem_size = "Invalid Memory Base Address";
inline constexpr std::string_view io_size = "Invalid I/O Base Address";
inline constexpr std::string_view width = "Invalid Pass Through Width";
// A hexadecimal text that is neither blank nor digits, which a form's mask
// never lets through but a command line may be given.
inline constexpr std::string_view not_hexadecimal = "Not a hexadecimal value";
}  // namespace check_message

// The value of a hexadecimal text; nothing for one that is all blank or is
// not blanks around one to eight hexadecimal digits.
std::optional<std::uint32_t> scan_hex(std::string_view text);
// The message of a choice that refused its text, as a check gives it.
std::optional<std::string> refusal_of(const posix::Result<int>& choice);

// Refused: FFFFh, in either case.
std::optional<std::string> check_vendor_id(std::string_view text);
// Refused: a value that is not a multiple of 8.
std::optional<std::string> check_latency(std::string_view text);
// Refused: a first character that is neither Y nor N in either case (a
// blank or empty text too).
std::optional<std::string> check_yes_no(std::string_view text);
// Whether a yes/no text answers yes.
bool is_yes(std::string_view text);

// The index into class_codes of the code typed; `current` for a blank text.
posix::Result<int> choose_class(std::string_view text, int current);

// The place of the code typed among the sub-class codes of the base class
// at `class_idx` (the first match); `current` for a blank text.
posix::Result<int> choose_subclass(std::string_view text, int class_idx, int current);

// The interrupt pin after the text: a decimal number read from the text
// replaces `pin_value`, a text that holds none (blank, a lone sign or a
// point) leaves it; the pin is refused when it is above 4, so that a pin
// loaded from an image out of range is refused until one from 0 to 4 is
// typed.
posix::Result<int> choose_int_pin(std::string_view text, int pin_value);

// The index into rom_sizes of the value typed; `current` for a blank text.
posix::Result<int> choose_rom_size(std::string_view text, int current);

// 0 or 1 from the first character of the text.
posix::Result<int> choose_mem_location(std::string_view text);

// The index into mem_size_masks of the mask typed; `current` for a blank
// text.
posix::Result<int> choose_mem_size(std::string_view text, int current);

// The index into io_size_masks of the mask typed; `current` for a blank
// text.
posix::Result<int> choose_io_size(std::string_view text, int current);

// The pass-through width index, 0 to 3, from the first character.
posix::Result<int> choose_width(std::string_view text);

}  // namespace builder::core
