// t720x device list, read and write: the builder's device scan and nvRAM
// transfer on the machine T720X_MACHINE (or --machine) names.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "build_settings.h"
#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/device_scan.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/device/pci_bios_services.h"
#include "builder/core/fields/field_text.h"
#include "builder/core/image/nvram_content.h"
#include "machine/machine.h"
#include "posix/hex_text.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/image_fields.h"
#include "tools/t720x/image_files.h"

namespace t720x {

namespace {

using namespace builder::core;

using posix::hex_text;

// "BB:DD", bus and device, as the commands take a place and show it.
std::string place_text(unsigned bus, unsigned device) { return hex_text(bus, 2) + ":" + hex_text(device, 2); }
std::string place_text(const PciDevice& d) { return place_text(d.bus, d.device_function >> 3); }

std::string ids_text(unsigned vendor_id, unsigned device_id) {
    return hex_text(vendor_id, 4) + ":" + hex_text(device_id, 4);
}

posix::Result<std::unique_ptr<machine::Machine>> open_chosen_machine(const std::string& choice) {
    return choice.empty() ? machine::open_machine() : machine::open_machine_from(choice);
}

// BUS:DEV in hexadecimal, as the device list shows it; ".0" may follow,
// the only function the scan lists.
posix::Result<std::pair<unsigned, unsigned>> parse_place(const std::string& text) {
    const auto bad = [&] {
        return posix::failure("--device: \"" + text + "\" is not BUS:DEV (hexadecimal, as t720x device list shows it)");
    };
    std::string t = text;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == t.size()) return bad();
    const std::string bus = t.substr(0, colon), dev = t.substr(colon + 1);
    for (const std::string& part : {bus, dev}) {
        if (part.size() > 2 || part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return bad();
    }
    const unsigned b = static_cast<unsigned>(std::stoul(bus, nullptr, 16));
    const unsigned d = static_cast<unsigned>(std::stoul(dev, nullptr, 16));
    if (d > 31) return posix::failure("--device: \"" + text + "\": a device number goes up to 1F");
    return std::make_pair(b, d);
}

// A T720x board as the commands find it without --device: a device with
// the maker's vendor ID (the chip's own, on a blank board), or with the IDs
// of the image about to be written (a board written before).
bool is_board(const PciDevice& d, const ConfigImage* image) {
    if (d.vendor_id == settings::maker_vendor_id) return true;
    return image != nullptr && d.vendor_id == image->vendor_id && d.device_id == image->device_id;
}

std::string boards_wanted(const ConfigImage* image) {
    std::string ids = "the maker's vendor ID " + hex_text(settings::maker_vendor_id, 4);
    if (image != nullptr) ids += " or the image's IDs " + ids_text(image->vendor_id, image->device_id);
    return ids;
}

// The devices a command works on, every one checked before any is touched.
posix::Result<std::vector<PciDevice>> choose_devices(const std::vector<PciDevice>& found, const DeviceChoice& choice,
                                                     const ConfigImage* image) {
    std::vector<PciDevice> chosen;
    for (const std::string& text : choice.devices) {
        const auto place = parse_place(text);
        if (!place) return posix::failure(place.error());
        const auto at = std::find_if(found.begin(), found.end(), [&](const PciDevice& d) {
            return d.bus == place->first && (d.device_function >> 3) == place->second;
        });
        if (at == found.end()) {
            return posix::failure("no device at " + place_text(place->first, place->second) +
                                  " (t720x device list shows the devices)");
        }
        if (std::find(chosen.begin(), chosen.end(), *at) == chosen.end()) chosen.push_back(*at);
    }
    if (!chosen.empty()) return chosen;
    for (const PciDevice& d : found) {
        if (is_board(d, image)) chosen.push_back(d);
    }
    if (chosen.empty()) {
        return posix::failure("no T720x board found: no device has " + boards_wanted(image) +
                              "; name one with --device BUS:DEV");
    }
    if (chosen.size() > 1 && !choice.all_boards) {
        std::string places;
        for (const PciDevice& d : chosen) places += " " + place_text(d);
        return posix::failure(std::to_string(chosen.size()) + " T720x boards found (" + places.substr(1) +
                              "): name one with --device BUS:DEV, or take them all with --all-boards");
    }
    return chosen;
}

// The scan's message ends in the line break the screen shows it with.
std::string scan_failure(const std::string& message) {
    return message.substr(0, message.find_last_not_of('\n') + 1);
}

struct OpenedDevices {
    std::unique_ptr<machine::Machine> machine;
    std::vector<PciDevice> devices;
};

posix::Result<OpenedDevices> open_devices(const DeviceChoice& choice, const ConfigImage* image) {
    auto m = open_chosen_machine(choice.machine);
    if (!m) return posix::failure(m.error());
    auto found = scan_pci_devices(**m, DeviceLimit::none);
    if (!found) return posix::failure(scan_failure(found.error()));
    auto chosen = choose_devices(*found, choice, image);
    if (!chosen) return posix::failure(chosen.error());
    return OpenedDevices{std::move(*m), std::move(*chosen)};
}

// The base address registers of a device as they read, without sizing
// them (that would write them): as many as its header type has, each as
// eight hexadecimal digits, the way a register is read off a listing.
Json raw_base_addresses(machine::Machine& m, const PciDevice& d) {
    constexpr std::uint8_t header_type_register = 0x0E, first_base_address = 0x10;
    std::uint8_t header_type = 0;
    Json bars = Json::array();
    if (bios_read_cfg_byte(m, d.bus, d.device_function, header_type_register, &header_type) != bios_success) {
        return bars;
    }
    // A PCI-to-PCI bridge has two, a CardBus bridge one (its socket registers).
    const int layout = header_type & 0x7F;
    const int count = layout == 0 ? 6 : layout == 1 ? 2 : layout == 2 ? 1 : 0;
    for (int n = 0; n < count; ++n) {
        std::uint32_t value = 0;
        const auto reg = static_cast<std::uint8_t>(first_base_address + 4 * n);
        if (bios_read_cfg_dword(m, d.bus, d.device_function, reg, &value) != bios_success) break;
        bars.push_back(hex_digits(value, 8));
    }
    return bars;
}

std::string part_name(std::size_t part) { return NvramDeviceTable[part].short_name; }

// One bar for the whole batch on a terminal, redrawn in place as a whole
// percent more is done; nothing anywhere else.
class ProgressBar {
public:
    ProgressBar(std::ostream& err, bool shown, std::size_t boards, std::uint32_t written, std::uint32_t read_back)
        : err_(err), shown_(shown), done_(boards, 0), written_(written), per_board_(written + read_back) {}

    void update(std::size_t board, BoardStage stage, std::uint32_t done) {
        if (!shown_) return;
        done_[board] = stage == BoardStage::writing ? done : written_ + done;
        std::uint64_t all = 0;
        for (const std::uint64_t d : done_) all += d;
        const int percent = static_cast<int>(100 * all / (per_board_ * done_.size()));
        if (percent == percent_ && stage == stage_) return;
        percent_ = percent;
        stage_ = stage;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        char figure[8];
        std::snprintf(figure, sizeof figure, "%3d%%", percent);
        err_ << "\r" << (stage == BoardStage::verifying ? "verifying" : "writing  ") << " ["
             << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(width - filled), '.') << "] " << figure << "  " << done_.size()
             << (done_.size() == 1 ? " board" : " boards") << std::flush;
    }
    // Takes the bar off the line before the results are printed.
    void finish() {
        if (shown_ && percent_ >= 0) err_ << "\r" << std::string(80, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& err_;
    bool shown_;
    std::vector<std::uint64_t> done_;
    std::uint64_t written_;
    std::uint64_t per_board_;
    BoardStage stage_ = BoardStage::writing;
    int percent_ = -1;
};

}  // namespace

std::optional<std::string> part_refusal(const std::string& text) {
    if (find_nvram_device(text)) return std::nullopt;
    return "no part \"" + text + "\"; the parts are " + nvram_device_names();
}

std::vector<std::string> part_names() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < NvramDeviceTable.size(); ++i) names.push_back(part_name(i));
    return names;
}

std::optional<std::string> device_refusal(const std::string& text) {
    auto place = parse_place(text);
    if (place) return std::nullopt;
    std::string message = place.error();
    // parse_place names the option itself; the command line adds it.
    const std::string option = "--device: ";
    if (message.rfind(option, 0) == 0) message.erase(0, option.size());
    return message;
}

int device_list(const Streams& s, const std::string& machine_choice, bool json) {
    auto m = open_chosen_machine(machine_choice);
    if (!m) return failed(s, m.error());
    const auto found = scan_pci_devices(**m, DeviceLimit::none);
    if (!found) return failed(s, scan_failure(found.error()));
    if (json) {
        Json list = Json::array();
        for (const PciDevice& d : *found) {
            Json entry = {{"device", place_text(d)},
                          {"bus", d.bus},
                          {"slot", d.device_function >> 3},
                          {"device_id", hex_id(d.device_id, 4)},
                          {"vendor_id", hex_id(d.vendor_id, 4)}};
            class_json(d.base_class, d.subclass, entry);
            entry["bars"] = raw_base_addresses(**m, d);
            list.push_back(std::move(entry));
        }
        s.out << list.dump(2) << "\n";
        return exit_done;
    }
    // The builder's device list, with the place of each device in front.
    s.out << "        Bus    Device   Vendor  Base    Sub\n"
          << "BUS:DEV Number   ID       ID    Class  Class\n"
          << "------- ------  ------   ------  -----  -----\n";
    for (const PciDevice& d : *found) {
        char row[80];
        std::snprintf(row, sizeof row, "%s    %2.2xh    %4.4xh    %4.4xh    %2.2xh    %2.2xh", place_text(d).c_str(),
                      d.bus, d.device_id, d.vendor_id, d.base_class, d.subclass);
        s.out << row << "\n";
    }
    return exit_done;
}

int device_read(const Streams& s, const DeviceChoice& choice, const std::optional<std::filesystem::path>& out_file,
                const std::string& format, bool json) {
    std::optional<builder::core::ImageFormat> chosen_format;
    if (out_file) {
        const auto f = output_format(*out_file, format);
        if (!f) return failed(s, f.error());
        chosen_format = *f;
    }
    auto opened = open_devices(choice, nullptr);
    if (!opened) return failed(s, opened.error());
    const PciDevice device = opened->devices.front();
    NvramContent content;
    content.bytes.assign(nvram_read_length, 0);
    ConfigImage image = default_image;
    const auto read = read_device_nvram(*opened->machine, device, content, image);
    if (!read) {
        return failed(s, place_text(device) + ": " +
                             (read.error().empty() ? "the nvRAM stayed busy while it was read" : read.error()));
    }
    opened->machine.reset();
    if (out_file) {
        const auto saved = save_image(*out_file, *chosen_format, content.bytes, nvram_read_length,
                                      "nvRAM bytes 0-127 of " + place_text(device));
        if (!saved) return failed(s, saved.error());
        s.out << *saved << "\n";
        return exit_done;
    }
    const Json source = {{"device", place_text(device)}, {"length", nvram_read_length}};
    show_image(s.out, image, source, place_text(device) + ": nvRAM bytes 0-127", json);
    return exit_done;
}

int device_write(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                 const std::string& part_text, const std::string& verify_text) {
    const auto part = find_nvram_device(part_text);
    if (!part) return failed(s, "--part: " + *part_refusal(part_text));
    // The command line takes only the modes' names.
    const VerifyMode verify = find_verify_mode(verify_text).value_or(default_verify_mode);
    const auto read = read_image_file_with_image(file);
    if (!read) return failed(s, read.error());
    const NvramDevice& nvram = NvramDeviceTable[*part];
    if (read->length > nvram.size) {
        return failed(s, file.string() + ": " + std::to_string(read->length) + " bytes do not fit a " + part_name(*part) +
                             " of " + std::to_string(nvram.size));
    }
    const ConfigImage image = read->image();
    auto opened = open_devices(choice, &image);
    if (!opened) return failed(s, opened.error());

    const std::uint32_t total = nvram_write_length(read->length, nvram);
    const std::uint32_t read_back = read_back_length(total, verify);
    ProgressBar bar(s.progress, s.err_is_terminal, opened->devices.size(), total, read_back);
    const auto outcomes = write_boards(
        *opened->machine, opened->devices, read->block, read->length, *part, verify,
        [&](std::size_t board, BoardStage stage, std::uint32_t done, std::uint32_t) { bar.update(board, stage, done); });
    // Everything the parts took is in their files once the machine is off.
    opened->machine.reset();
    bar.finish();

    std::size_t good = 0;
    for (const BoardOutcome& o : outcomes) {
        std::string line = place_text(o.device) + "  " + part_name(*part) + "  ";
        if (o.result) {
            ++good;
            line += "verified: " + std::to_string(o.written) + " bytes written, " +
                    (verify == VerifyMode::full ? "all read back" : "40h-7Fh read back");
        } else {
            line += "FAILED: " + o.result.error();
        }
        s.out << line << "\n";
    }
    if (outcomes.size() > 1) {
        s.out << outcomes.size() << " boards: " << good << " verified";
        if (good != outcomes.size()) s.out << ", " << outcomes.size() - good << " FAILED";
        s.out << "\n";
    }
    return good == outcomes.size() ? exit_done : exit_failed;
}

}  // namespace t720x
