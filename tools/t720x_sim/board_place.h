#pragma once
// Where t720x-sim puts the boards it makes, and how a user names one: a
// slot on bus 0 in decimal, as the tool always took it, or BUS:DEV in
// hexadecimal, as t720x device list prints a place and t720x --device
// takes it.
#include <optional>
#include <string>
#include <utility>

#include "machine/sim/description.h"

namespace t720x_sim {

// make: slots 5 to 31 of bus 0 (after the default machine's own devices),
// then all 32 slots of bus 1.
inline constexpr unsigned boards_on_bus_0 = 27;
inline constexpr unsigned max_boards = boards_on_bus_0 + 32;

// Where make puts its board number `index` (from 0): the default board's
// slot for the first.
machine::sim::PciLocation made_board_location(unsigned index);

// "7" or "01:03" (".0" may follow, the one function a board has); nothing
// for any other text.
std::optional<machine::sim::PciLocation> parse_board_place(const std::string& text);

// What the messages say a place is: "slot 7" on bus 0, where every board
// was before there were more buses, else "slot 16 of bus 1 (01:10)".
std::string place_words(const machine::sim::PciLocation& at);

// What "--slot" and the "PLACE:" prefix take, for the messages.
inline constexpr const char* place_forms =
    "a slot on bus 0 in decimal, or BUS:DEV in hexadecimal as t720x device list shows it";

// A --part or --fault value for make, split into the place it names and
// the value itself. The prefix ends at the last colon before any "=": no
// part, fault name or fault value has a colon, and what follows "=" is the
// fault's own, so a list there can never be taken as a place. No colon: no
// place (the value is for every board). A prefix that is no place gives
// `place_text` without `place`.
struct PlacedValue {
    std::optional<machine::sim::PciLocation> place;
    std::string value;
    std::optional<std::string> place_text;  // the prefix as given, without its colon
    bool bad_place() const { return place_text && !place; }
};
PlacedValue split_place(const std::string& text);

bool same_place(const machine::sim::PciLocation& a, const machine::sim::PciLocation& b);

}  // namespace t720x_sim
