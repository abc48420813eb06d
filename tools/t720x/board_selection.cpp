/*
 * Decides from the scan's device list and the user's options which boards a command gets, or gives
 * one refusal for all of them. choose_devices gathers the IDs that make a candidate, then either
 * looks up each named place or filters the whole list; names take precedence. It works only on the
 * data handed in and does not reach the machine. The parsers turn hexadecimal text into number
 * pairs, and place_text and ids_text write such pairs back in the form the parsers read.
 */
#include "tools/t720x/board_selection.h"

#include <algorithm>
#include <cstdio>

#include "build_settings.h"
#include "posix/hex_text.h"

namespace t720x {

using builder::core::ConfigImage;
using builder::core::PciDevice;

namespace {


// Guards the std::stoul calls below: with at least one digit and a bounded length they can neither
// throw nor overflow. It also refuses the signs, spaces and 0x that stoul itself would accept.
bool is_hex(const std::string& text, std::size_t most) {
    return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

using Ids = std::pair<unsigned, unsigned>;

// The IDs that make a device a candidate, beside the maker's vendor ID.
std::vector<Ids> wanted_ids(const DeviceChoice& choice, const ConfigImage* image) {
    std::vector<Ids> ids;
    if (image != nullptr) ids.emplace_back(image->vendor_id, image->device_id);
    for (const std::string& text : choice.matches) {
        // A text that does not parse is passed over without a word here; match_refusal gives the
        // reason for refusing one.
        if (const auto m = parse_ids(text)) ids.push_back(*m);
    }
    return ids;
}

// The maker's vendor ID is enough with any device ID; for other vendors both IDs must match one
// wanted pair.
bool is_candidate(const PciDevice& d, const std::vector<Ids>& wanted) {
    if (d.vendor_id == settings::maker_vendor_id) return true;
    return std::find(wanted.begin(), wanted.end(), Ids(d.vendor_id, d.device_id)) != wanted.end();
}

// What a candidate has, said as a list: "the maker's vendor ID 4B4C, the
// image's IDs 4B4C:7299 or --match 4B4C:7301".
std::string boards_wanted(const DeviceChoice& choice, const ConfigImage* image, const char* joint) {
    std::vector<std::string> items{"the maker's vendor ID " + posix::hex_text(settings::maker_vendor_id, 4)};
    if (image != nullptr) items.push_back("the image's IDs " + ids_text(image->vendor_id, image->device_id));
    for (const std::string& text : choice.matches) {
        if (const auto m = parse_ids(text)) items.push_back("--match " + ids_text(m->first, m->second));
    }
    std::string list = items.front();
    // The joint stands only before the last item: three items with " nor " read "A, B nor C". The
    // list is never empty, as the vendor ID always opens it.
    for (std::size_t i = 1; i < items.size(); ++i) list += (i + 1 == items.size() ? joint : ", ") + items[i];
    return list;
}

std::string places(const std::vector<PciDevice>& devices) {
    std::string list;
    for (const PciDevice& d : devices) list += (list.empty() ? "" : " ") + place_text(d);
    return list.empty() ? "none" : list;
}

void note_not_taken(std::ostream& notes, bool verbose, const PciDevice& d, const std::string& why) {
    if (verbose) notes << place_text(d) << "  " << ids_text(d.vendor_id, d.device_id) << "  not taken: " << why << "\n";
}

}  // namespace

std::string place_text(const PciDevice& d) { return place_text(d.bus, d.device_function >> 3); }

std::string place_text(unsigned bus, unsigned device) {
    return posix::hex_text(bus, 2) + ":" + posix::hex_text(device, 2);
}

std::string ids_text(unsigned vendor_id, unsigned device_id) {
    return posix::hex_text(vendor_id, 4) + ":" + posix::hex_text(device_id, 4);
}

posix::Result<std::pair<unsigned, unsigned>> parse_place(const std::string& text) {
    const auto bad = [&] {
        return posix::failure("--device: \"" + text + "\" is not BUS:DEV (hexadecimal, as t720x device list shows it)");
    };
    std::string t = text;
    // "00:05.0" becomes "00:05", while "00:05.1" keeps its tail and is refused below, since a
    // point is no hexadecimal digit.
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return bad();
    const std::string bus = t.substr(0, colon), dev = t.substr(colon + 1);
    if (!is_hex(bus, 2) || !is_hex(dev, 2)) return bad();
    const unsigned b = static_cast<unsigned>(std::stoul(bus, nullptr, 16));
    const unsigned d = static_cast<unsigned>(std::stoul(dev, nullptr, 16));
    // Two hexadecimal digits reach FF, but a PCI device number has only five bits.
    if (d > 31) return posix::failure("--device: \"" + text + "\": a device number goes up to 1F");
    return std::make_pair(b, d);
}

posix::Result<std::pair<unsigned, unsigned>> parse_ids(const std::string& text) {
    const std::size_t colon = text.find(':');
    // The colon test must come first: without a colon, colon + 1 would wrap to 0 and the second
    // half would be the whole text. A second colon lands in that half and is refused as no digit.
    if (colon == std::string::npos || !is_hex(text.substr(0, colon), 4) || !is_hex(text.substr(colon + 1), 4)) {
        return posix::failure("\"" + text + "\" is not VID:DID (four hexadecimal digits each, as 4B4C:7201)");
    }
    return std::make_pair(static_cast<unsigned>(std::stoul(text.substr(0, colon), nullptr, 16)),
                          static_cast<unsigned>(std::stoul(text.substr(colon + 1), nullptr, 16)));
}

posix::Result<std::vector<PciDevice>> choose_devices(const std::vector<PciDevice>& found, const DeviceChoice& choice,
                                                     const ConfigImage* image, std::ostream& notes) {
    const std::vector<Ids> wanted = wanted_ids(choice, image);
    std::vector<PciDevice> chosen;
    for (const std::string& text : choice.devices) {
        const auto place = parse_place(text);
        // One bad name refuses the whole command, even when the names before it were good.
        if (!place) return posix::failure(place.error());
        const auto at = std::find_if(found.begin(), found.end(), [&](const PciDevice& d) {
            return d.bus == place->first && (d.device_function >> 3) == place->second;
        });
        if (at == found.end()) {
            return posix::failure("no device at " + place_text(place->first, place->second) +
                                  " (t720x device list shows the devices)");
        }
        // Another vendor's card answers the nvRAM bytes' ports with whatever
        // its own registers there do: it is taken only on purpose.
        if (!is_candidate(*at, wanted) && !choice.force) {
            return posix::failure(place_text(*at) + ": " + ids_text(at->vendor_id, at->device_id) +
                                  " is no T720x board (it has neither " + boards_wanted(choice, image, " nor ") +
                                  "); --force takes it all the same");
        }
        // A board named twice, as "0:5" and "00:05.0", is taken once. The boards keep the order in
        // which they were named.
        if (std::find(chosen.begin(), chosen.end(), *at) == chosen.end()) chosen.push_back(*at);
    }
    // Each name either adds a board, repeats one or has returned a failure, so an empty list here
    // means that no --device was given. With names, neither the count of --expect nor --all-boards
    // is looked at.
    if (!chosen.empty()) {
        for (const PciDevice& d : found) {
            if (std::find(chosen.begin(), chosen.end(), d) == chosen.end()) {
                note_not_taken(notes, choice.verbose, d, "not named with --device");
            }
        }
        return chosen;
    }
    for (const PciDevice& d : found) {
        if (is_candidate(d, wanted)) {
            chosen.push_back(d);
        } else {
            note_not_taken(notes, choice.verbose, d,
                           "no T720x board: it has neither " + boards_wanted(choice, image, " nor "));
        }
    }
    // Comes before the test for an empty list, so that --expect 2 with no board found reports the
    // missed count.
    if (choice.expect && chosen.size() != *choice.expect) {
        return posix::failure("--expect " + std::to_string(*choice.expect) + ": " + std::to_string(chosen.size()) +
                              " T720x boards found (" + places(chosen) + "); no board was touched");
    }
    if (chosen.empty()) {
        return posix::failure("no T720x board found: no device has " + boards_wanted(choice, image, " or ") +
                              "; name one with --device BUS:DEV");
    }
    // A single candidate needs no option; with several, the user must name one or ask for all.
    if (chosen.size() > 1 && !choice.all_boards) {
        return posix::failure(std::to_string(chosen.size()) + " T720x boards found (" + places(chosen) +
                              "): name one with --device BUS:DEV, or take them all with --all-boards");
    }
    return chosen;
}

}  // namespace t720x
