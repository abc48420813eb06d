#pragma once
// The builder's one set of window colours (PC text attributes). Colours used
// in a single place are written there.
#include <cstdint>

namespace builder {

inline constexpr std::uint8_t colour_frame = 0x1B;       // borders, titles, menu text
inline constexpr std::uint8_t colour_window = 0x1B;      // window interiors, field labels
inline constexpr std::uint8_t colour_bar = 0x31;         // menu selection bar
inline constexpr std::uint8_t colour_hot = 0x1E;         // quick-select letters, descriptions, headings
inline constexpr std::uint8_t colour_off = 0x19;         // menu items that cannot be chosen
inline constexpr std::uint8_t colour_list_frame = 0x71;  // pick list border and title
inline constexpr std::uint8_t colour_list = 0x71;        // pick list interior
inline constexpr std::uint8_t colour_list_bar = 0x17;    // pick list selection bar
inline constexpr std::uint8_t colour_list_hot = 0x7F;    // quick-select letters of list menus
inline constexpr std::uint8_t colour_shadow = 0x07;      // window shadows

}  // namespace builder
