// Board places as t720x-sim takes and names them.
#include "tools/t720x_sim/board_place.h"

#include "machine/sim/default_machine.h"
#include "posix/hex_text.h"

namespace t720x_sim {

namespace {

using machine::sim::PciLocation;

// Turns board numbers and users' text into PCI places, and places into words for messages.
// split_place cuts a prefix off a value and hands it to parse_board_place, where digits_of admits
// just one or two digits before std::stoul runs, so stoul can neither throw nor stop halfway.
bool digits_of(const std::string& text, const char* digits) {
    return !text.empty() && text.size() <= 2 && text.find_first_not_of(digits) == std::string::npos;
}

}  // namespace

PciLocation made_board_location(unsigned index) {
    static const PciLocation first = machine::sim::default_description().boards.front().location;
    // With the first board in slot 5, index 26 gives slot 31, index 27 gives 01:00 and index 58
    // gives 01:1F. The index is not checked here and must be below max_boards.
    if (index < boards_on_bus_0) return {first.bus, static_cast<std::uint8_t>(first.slot + index), 0};
    return {1, static_cast<std::uint8_t>(index - boards_on_bus_0), 0};
}

std::optional<PciLocation> parse_board_place(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!digits_of(text, "0123456789")) return std::nullopt;
        const unsigned long slot = std::stoul(text);
        if (slot > 31) return std::nullopt;
        return PciLocation{0, static_cast<std::uint8_t>(slot), 0};
    }
    std::string dev = text.substr(colon + 1);
    // "03.0" becomes "03", while "03.1" keeps its dot and is refused by digits_of.
    if (dev.size() > 2 && dev.compare(dev.size() - 2, 2, ".0") == 0) dev.resize(dev.size() - 2);
    const std::string bus = text.substr(0, colon);
    const char* hex = "0123456789abcdefABCDEF";
    if (!digits_of(bus, hex) || !digits_of(dev, hex)) return std::nullopt;
    const unsigned long slot = std::stoul(dev, nullptr, 16);
    // Slots are hexadecimal here, so "1F" is 31 and passes, and "20" is 32 and is refused. Two
    // digits keep the bus within a byte.
    if (slot > 31) return std::nullopt;
    return PciLocation{static_cast<std::uint8_t>(std::stoul(bus, nullptr, 16)), static_cast<std::uint8_t>(slot), 0};
}

std::string place_words(const PciLocation& at) {
    const std::string slot = "slot " + std::to_string(at.slot);
    if (at.bus == 0) return slot;
    return slot + " of bus " + std::to_string(at.bus) + " (" + posix::hex_text(at.bus, 2) + ":" +
           posix::hex_text(at.slot, 2) + ")";
}

PlacedValue split_place(const std::string& text) {
    // Without "=", find gives npos and rfind searches the whole text: "01:03:AT29C256" splits into
    // "01:03" and "AT29C256".
    const std::size_t colon = text.rfind(':', text.find('='));
    if (colon == std::string::npos) return {std::nullopt, text, std::nullopt};
    const std::string prefix = text.substr(0, colon);
    return {parse_board_place(prefix), text.substr(colon + 1), prefix};
}

bool same_place(const PciLocation& a, const PciLocation& b) { return a.bus == b.bus && a.slot == b.slot; }

}  // namespace t720x_sim
