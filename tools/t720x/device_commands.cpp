// t720x device list, read and verify: the builder's device scan and nvRAM
// reads on the machine T720X_MACHINE (or --machine) names.
#include <cstdio>

#include "builder/core/device/device_scan.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/device/pci_bios_services.h"
#include "builder/core/fields/field_text.h"
#include "builder/core/image/nvram_content.h"
#include "tools/t720x/board_batch_read.h"
#include "tools/t720x/board_selection.h"
#include "posix/hex_text.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/device_run.h"
#include "tools/t720x/image_fields.h"
#include "tools/t720x/image_files.h"

namespace t720x {

namespace {

using namespace builder::core;

// Where one board's bytes go when --out serves several: the place joins the
// name, so that no board's file overwrites another's ("line.hex" gives
// "line-00-05.hex").
std::filesystem::path board_file(const std::filesystem::path& out, const PciDevice& d, std::size_t boards) {
    // A single board's file keeps exactly the name the user gave.
    if (boards == 1) return out;
    std::string place = place_text(d);
    // place_text pads the bus to two digits, so for a bus up to FF the colon is at index 2.
    place[2] = '-';
    std::filesystem::path named = out;
    // Only the last part of the path changes; the directory stays as given.
    named.replace_filename(out.stem().string() + "-" + place + out.extension().string());
    return named;
}

// A failed read may carry an empty error; it is worded here as a busy nvRAM, so that a result line
// or record does not lack its reason.
std::string failure_text(const posix::Result<>& result) {
    return result.error().empty() ? "the nvRAM stayed busy while it was read" : result.error();
}

// The base address registers of a device as they read, without sizing
// them (that would write them): as many as its header type has, each as
// eight hexadecimal digits, the way a register is read off a listing.
Json raw_base_addresses(machine::Machine& m, const PciDevice& d) {
    constexpr std::uint8_t header_type_register = 0x0E, first_base_address = 0x10;
    std::uint8_t header_type = 0;
    Json bars = Json::array();
    // When the header type cannot be read, the device is still listed, with an empty array.
    if (bios_read_cfg_byte(m, d.bus, d.device_function, header_type_register, &header_type) != bios_success) {
        return bars;
    }
    // A PCI-to-PCI bridge has two, a CardBus bridge one (its socket registers).
    const int layout = header_type & 0x7F;
    // An unknown layout gives no registers, as what lies at these offsets is then not known.
    const int count = layout == 0 ? 6 : layout == 1 ? 2 : layout == 2 ? 1 : 0;
    for (int n = 0; n < count; ++n) {
        std::uint32_t value = 0;
        // Registers are four bytes apart: n = 5 reads offset 24h, the last of an ordinary header.
        const auto reg = static_cast<std::uint8_t>(first_base_address + 4 * n);
        // The first failed read ends the list but keeps the values before it; skipping it instead
        // would shift later values to the wrong index.
        if (bios_read_cfg_dword(m, d.bus, d.device_function, reg, &value) != bios_success) break;
        bars.push_back(hex_digits(value, 8));
    }
    return bars;
}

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
    // rfind from position 0 matches only at the very start, so the same words further on in the
    // message are left alone.
    if (message.rfind(option, 0) == 0) message.erase(0, option.size());
    return message;
}

std::optional<std::string> match_refusal(const std::string& text) {
    auto ids = parse_ids(text);
    if (ids) return std::nullopt;
    return ids.error();
}

int device_list(const Streams& s, const std::string& machine_choice, bool json) {
    auto m = machine_choice.empty() ? machine::open_machine() : machine::open_machine_from(machine_choice);
    if (!m) return failed(s, m.error());
    const auto found = scan_pci_devices(**m, DeviceLimit::none);
    // Cuts the newlines at the end of the scan's message. If it holds nothing else,
    // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty text.
    if (!found) return failed(s, found.error().substr(0, found.error().find_last_not_of('\n') + 1));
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
        // The row must stay in step with the header lines above. It takes 44 characters with
        // two-digit places and four-digit IDs, well within the buffer.
        std::snprintf(row, sizeof row, "%s    %2.2xh    %4.4xh    %4.4xh    %2.2xh    %2.2xh", place_text(d).c_str(),
                      d.bus, d.device_id, d.vendor_id, d.base_class, d.subclass);
        s.out << row << "\n";
    }
    return exit_done;
}

// Settles the output format and opens the recorder before the devices are opened, so a bad format
// or a recorder that fails stops the command before any board is read. After that, one board's
// failure does not keep the others from being reported.
int device_read(const Streams& s, const DeviceChoice& choice, const std::optional<std::filesystem::path>& out_file,
                const std::string& format, const std::string& part_text, const RecordChoice& records) {
    std::optional<ImageFormat> chosen_format;
    if (out_file) {
        const auto f = output_format(*out_file, format);
        if (!f) return failed(s, f.error());
        chosen_format = *f;
    }
    // The part's name, or empty for the configuration's bytes alone.
    const std::string part = part_text.empty() ? std::string() : part_name(chosen_part(part_text));
    const std::uint32_t length = part.empty() ? nvram_read_length : NvramDeviceTable[chosen_part(part_text)].size;
    auto recorder = Recorder::open(s, records, choice.machine);
    if (!recorder) return failed(s, recorder.error());
    // There is no image to compare IDs with on a read, so candidates come from the maker's vendor
    // ID and --match.
    auto opened = open_devices(choice, nullptr, s.err);
    if (!opened) return failed(s, opened.error());
    const std::vector<BoardRead> reads = read_boards(*opened->machine, opened->devices, length);
    // The machine is given up as soon as the reads are done; all that follows works on the bytes
    // held in reads.
    opened->machine.reset();

    bool all_good = true;
    const std::string what = part.empty() ? "nvRAM bytes 0-127" : "the whole " + part;
    for (const BoardRead& r : reads) {
        // The record starts as a success, with the bytes read beside the bytes asked for; the
        // failure branches below change its result and reason.
        BoardRecord record{"read", r.device, part, "", "", ids_in(r.bytes),
                           static_cast<std::uint32_t>(r.bytes.size()), length, "read", ""};
        const std::string place = place_text(r.device);
        if (!r.result) {
            all_good = false;
            record.result = "failed";
            record.reason = failure_text(r.result);
            if (!recorder->json()) s.out << place << "  FAILED: " << record.reason << "\n";
            // record stands left of && on purpose: the other way round, the first failure would
            // keep all later boards from being recorded.
            all_good = recorder->record(record) && all_good;
            continue;
        }
        if (out_file) {
            const std::filesystem::path path = board_file(*out_file, r.device, reads.size());
            std::vector<std::uint8_t> block = r.bytes;
            const auto saved = save_image(path, *chosen_format, block, length, what + " of " + place);
            if (!saved) {
                all_good = false;
                record.result = "failed";
                record.reason = saved.error();
                failed(s, saved.error());
            } else {
                record.file = path.string();
                // The hash is taken from the file as saved, not from the bytes in memory. When it
                // cannot be made, the field stays empty and the board still counts as read.
                if (auto sha = file_sha256(path)) record.sha256 = *sha;
                if (!recorder->json()) s.out << *saved << "\n";
            }
            all_good = recorder->record(record) && all_good;
            continue;
        }
        // Without --out the bytes are decoded as a configuration image and shown, or put into the
        // JSON record.
        NvramContent content;
        content.bytes = r.bytes;
        const ConfigImage image = *copy_image_out_of(content);
        if (!recorder->json()) show_image(s.out, image, Json::object(), place + ": " + what, false);
        all_good = recorder->record(record, {{"image", image_json(image)}}) && all_good;
    }
    return all_good ? exit_done : exit_failed;
}

// Opens file, recorder and devices through open_file_run, compares all boards in one read_boards
// call, then sorts each into same, differs or failed. Only a run where all are the same and every
// record was taken gives exit_done.
int device_verify(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                  const std::string& part_text, const RecordChoice& records) {
    const std::size_t part = chosen_part(part_text);
    auto run = open_file_run(s, choice, file, part, records);
    if (!run) return failed(s, run.error());
    Recorder* recorder = &run->recorder;
    const PartFile* read = &run->file;
    OpenedDevices* opened = &run->opened;
    const std::uint32_t length = nvram_write_length(read->image.length, NvramDeviceTable[part]);
    // The block beyond the file's length goes along to fill a flash page,
    // as a write sends it.
    const std::span<const std::uint8_t> expected(read->image.block);
    const std::vector<BoardRead> reads = read_boards(*opened->machine, opened->devices, length, expected);
    opened->machine.reset();

    std::size_t same = 0, differ = 0;
    bool logged = true;
    for (const BoardRead& r : reads) {
        BoardRecord record{"verify", r.device, part_name(part), file.string(), read->sha256, ids_in(r.bytes),
                           static_cast<std::uint32_t>(r.bytes.size()), length, "same", ""};
        std::string line = place_text(r.device) + "  " + part_name(part) + "  ";
        // A difference also arrives as a failed result, so success is asked first, and differs
        // then tells a wrong byte from a read that broke off.
        if (r.result) {
            ++same;
            line += "same: " + std::to_string(length) + " bytes as the file";
        } else if (r.differs) {
            ++differ;
            record.result = "differs";
            record.reason = r.result.error();
            // The byte that differed was read and compared too.
            line += "DIFFERS: " + record.reason;
        } else {
            record.result = "failed";
            record.reason = failure_text(r.result);
            line += "FAILED: " + record.reason;
        }
        if (!recorder->json()) s.out << line << "\n";
        // Called before the && for the same reason as in device_read: each board gets its record
        // even after one could not be written.
        logged = recorder->record(record) && logged;
    }
    if (reads.size() > 1 && !recorder->json()) {
        s.out << reads.size() << " boards: " << same << " same";
        if (differ != 0) s.out << ", " << differ << " DIFFER";
        // Failed boards are not counted but are what remains: of 5 boards with 3 same and 1
        // differing, 1 FAILED is shown.
        if (same + differ != reads.size()) s.out << ", " << reads.size() - same - differ << " FAILED";
        s.out << "\n";
    }
    return same == reads.size() && logged ? exit_done : exit_failed;
}

}  // namespace t720x
