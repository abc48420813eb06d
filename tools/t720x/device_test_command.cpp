// t720x device test: pcidiag's checks of every board on the line, side by
// side, one result line per board, with reports for test systems.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <ctime>

#include "build_settings.h"
#include "builder/core/device/nvram_parts.h"
#include "posix/file_descriptor.h"
#include "posix/hex_text.h"
#include "posix/replace_file.h"
#include "posix/whole_io.h"
#include "tools/t720x/board_selection.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/device_run.h"
#include "tools/t720x/run_record.h"
#include "tools/t720x/image_fields.h"
#include "tools/t720x/image_files.h"
#include "tools/t720x/junit_report.h"
#include "tools/t720x/station_run.h"

namespace t720x {

namespace {

using builder::core::PciDevice;

std::string hex4(unsigned value) { return posix::hex_text(value, 4); }

// The board's line: PASS with the checks made, or FAIL with each failed
// check's first difference and the checks that could not be made.
std::string result_line(const BoardReport& r) {
    std::string line = place_text(r.device) + "  " + (r.passed() ? "PASS" : "FAIL");
    if (!r.refusal.empty()) return line + "  not tested: " + r.refusal;
    std::string failures, not_made, passes;
    std::string why_not;
    for (const CheckResult& c : r.checks) {
        const std::string name(check_row(c.id).name);
        if (c.verdict == Verdict::fail) failures += (failures.empty() ? "" : "; ") + name + ": " + c.detail;
        if (c.verdict == Verdict::pass) passes += (passes.empty() ? "" : ", ") + name;
        if (c.verdict == Verdict::not_run) {
            not_made += (not_made.empty() ? "" : ", ") + name;
            if (why_not.empty()) why_not = c.detail;
        }
    }
    if (r.passed()) return line + "  " + passes;
    if (!failures.empty()) line += "  " + failures;
    if (!not_made.empty()) line += (failures.empty() ? "  " : "; ") + std::string("not run: ") + not_made + " (" + why_not + ")";
    return line;
}

// The first reason a board did not pass, for the record.
std::string first_reason(const BoardReport& r) {
    if (!r.refusal.empty()) return "not tested: " + r.refusal;
    for (const CheckResult& c : r.checks) {
        if (c.verdict != Verdict::pass) return std::string(check_row(c.id).name) + ": " + c.detail;
    }
    return {};
}

// The board's record: what every device command records of a board (see
// run_record.h), with the image compared and each check's verdict.
Json board_record(const BoardReport& r, const DeviceTestOptions& o, const std::string& machine_choice,
                  const std::string& nvram_sha256) {
    Json checks = Json::array();
    for (const CheckResult& c : r.checks) {
        checks.push_back({{"check", std::string(check_row(c.id).key)},
                          {"name", std::string(check_row(c.id).name)},
                          {"result", c.verdict == Verdict::pass ? "pass" : c.verdict == Verdict::fail ? "fail" : "not_run"},
                          {"detail", c.detail},
                          {"seconds", c.seconds}});
    }
    const BoardRecord common{"test", r.device, o.part, o.nvram, nvram_sha256, std::nullopt, 0, 0,
                             r.passed() ? "pass" : "fail", r.passed() ? "" : first_reason(r)};
    Json record = record_json(common, machine_choice);
    record["vendor_id"] = hex4(r.device.vendor_id);
    record["device_id"] = hex4(r.device.device_id);
    record["image"] = o.image.empty() ? Json(nullptr) : Json(o.image);
    record["checks"] = checks;
    return record;
}

}  // namespace

void add_device_test(CLI::App& device, const Streams& s, DeviceChoice& choice, DeviceTestOptions& o,
                     std::function<int()>& command, const BoardChoiceOptions& choice_options,
                     const CLI::Validator& part_check) {
    CLI::App* test = device.add_subcommand(
        "test", "pcidiag's checks of one board or of all boards side by side: identity, BARs, OMB Test 1 and 2, "
                "FIFO Test 1 and, with --nvram, the nvRAM; PASS or FAIL per board");
    choice_options(test, "Every T720x board: the devices with the maker's vendor ID, the image's IDs or a --match's");
    test->add_option("--image", o.image, "Image file whose identity and BARs the boards must show");
    CLI::Option* nvram = test->add_option("--nvram", o.nvram, "Image file the boards' nvRAM must hold (with --part)");
    CLI::Option* part = test->add_option("--part", o.part, "The boards' nvRAM part: " + builder::core::nvram_device_names())
                            ->check(part_check);
    nvram->needs(part);
    part->needs(nvram);
    test->add_option("--junit", o.junit, "Writes the results as JUnit XML: one test suite per board, one case per check");
    test->add_flag("--json", o.json, "One JSON record per board instead of the result lines");
    test->add_option("--log", o.log, "Appends one JSON record per board to this station log");
    test->add_option("--expect", o.expect, "The number of boards there must be; otherwise none is tested")
        ->check(CLI::Range(1, 65536));
    test->callback([&s, &choice, &o, &command] { command = [&s, &choice, &o] { return device_test(s, choice, o); }; });
}

int device_test(const Streams& s, DeviceChoice choice, const DeviceTestOptions& o) {
    // Every file is read and every option checked before any board is
    // touched.
    std::optional<ImageFile> image_file;
    std::optional<builder::core::ConfigImage> image;
    if (!o.image.empty()) {
        auto read = read_image_file_with_image(o.image);
        if (!read) return failed(s, read.error());
        image = read->image();
        image_file = std::move(*read);
    }
    // What the parts must hold, read and fitted to the part as a write or
    // a verify of it is.
    std::optional<PartFile> nvram_file;
    StationPlan plan;
    if (!o.nvram.empty()) {
        const std::size_t part = chosen_part(o.part);
        auto read = read_part_file(o.nvram, part, o.json || !o.log.empty());
        if (!read) return failed(s, read.error());
        nvram_file = std::move(*read);
        plan.nvram_content = nvram_file->image.block;
        plan.nvram_length = nvram_file->image.length;
        plan.part = part;
    }
    plan.image = image ? &*image : nullptr;
    const std::string nvram_sha256 = nvram_file ? nvram_file->sha256 : std::string();

    // A log that cannot be written refuses the run before any board is
    // touched, rather than losing its records.
    std::optional<RunLog> log;
    if (!o.log.empty()) {
        auto opened_log = RunLog::open(o.log);
        if (!opened_log) return failed(s, opened_log.error());
        log = std::move(*opened_log);
    }

    choice.unconfirmed_too = true;
    auto opened = open_devices(choice, plan.image, s.err);
    if (!opened) return failed(s, opened.error());
    if (o.expect && opened->devices.size() != static_cast<std::size_t>(*o.expect)) {
        std::string places;
        for (const PciDevice& d : opened->devices) places += " " + place_text(d);
        return failed(s, std::to_string(*o.expect) + (*o.expect == 1 ? " board" : " boards") + " expected, " +
                             std::to_string(opened->devices.size()) + " found (" + places.substr(1) +
                             "); no board was tested");
    }

    // JUnit's timestamp is a local-looking ISO time without a zone.
    std::string started = utc_now();
    started.pop_back();
    const auto reports = run_station(*opened->machine, opened->devices, plan);
    // Everything the chips hold is back where it was once the machine is off.
    opened->machine.reset();

    std::size_t good = 0;
    int status = exit_done;
    for (const BoardReport& r : reports) {
        if (r.passed()) ++good;
        const Json record = board_record(r, o, choice.machine, nvram_sha256);
        if (log) {
            if (auto logged = log->append(record); !logged) status = failed(s, logged.error());
        }
        if (o.json) {
            s.out << record.dump() << "\n";
        } else {
            s.out << result_line(r) << "\n";
        }
    }
    if (!o.json && reports.size() > 1) {
        s.out << reports.size() << " boards: " << good << " PASS";
        if (good != reports.size()) s.out << ", " << reports.size() - good << " FAIL";
        s.out << "\n";
    }
    if (good != reports.size()) status = exit_failed;
    if (!o.junit.empty()) {
        if (const auto refused = posix::replace_file(o.junit, junit_xml(reports, {started, host_name()}))) {
            status = failed(s, o.junit + ": " + refused->message);
        }
    }
    return status;
}

}  // namespace t720x
