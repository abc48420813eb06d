// t720x device write: one image file into the nvRAM of one board or of a
// line of boards side by side, each board's outcome on record.
#include <cstdio>

#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "tools/t720x/board_batch_read.h"
#include "tools/t720x/board_selection.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/device_run.h"
#include "tools/t720x/stop_signals.h"

namespace t720x {

namespace {

using namespace builder::core;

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

std::string outcome_line(const BoardOutcome& o, const std::string& part, VerifyMode verify) {
    std::string line = place_text(o.device) + "  " + part + "  ";
    if (o.result) {
        return line + "verified: " + std::to_string(o.written) + " bytes written, " +
               (verify == VerifyMode::full ? "all read back" : "40h-7Fh read back");
    }
    if (o.interrupted) {
        line += "INTERRUPTED: " + std::to_string(o.written) + " of " + std::to_string(o.total) + " bytes written";
        if (o.written == o.total) line += ", not verified";
        return line;
    }
    return line + "FAILED: " + o.result.error();
}

}  // namespace

int device_write(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                 const std::string& part_text, const std::string& verify_text, const RecordChoice& records) {
    const std::size_t part = chosen_part(part_text);
    // The command line takes only the modes' names.
    const VerifyMode verify = find_verify_mode(verify_text).value_or(default_verify_mode);
    auto run = open_file_run(s, choice, file, part, records);
    if (!run) return failed(s, run.error());
    Recorder* recorder = &run->recorder;
    const PartFile* read = &run->file;
    OpenedDevices* opened = &run->opened;

    const NvramDevice& nvram = NvramDeviceTable[part];
    const std::uint32_t total = nvram_write_length(read->image.length, nvram);
    const std::uint32_t read_back = read_back_length(total, verify);
    ProgressBar bar(s.progress, s.err_is_terminal, opened->devices.size(), total, read_back);
    // Held until every board's line and record is out: a second Ctrl-C
    // must not lose them.
    const StopSignals stop;
    const std::vector<BoardOutcome> outcomes = write_boards(
        *opened->machine, opened->devices, read->image.block, read->image.length, part, verify,
        [&](std::size_t board, BoardStage stage, std::uint32_t done, std::uint32_t) { bar.update(board, stage, done); },
        BurstOrder::configuration_last, [] { return StopSignals::received() != 0; });
    const int stopped_by = StopSignals::received();
    // What each board's configuration now holds, for its record.
    std::vector<BoardRead> after;
    if (recorder->wanted()) after = read_boards(*opened->machine, opened->devices, config_image_nvram_offset + 4);
    // Everything the parts took is in their files once the machine is off.
    opened->machine.reset();
    bar.finish();

    std::size_t good = 0, interrupted = 0;
    bool logged = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const BoardOutcome& o = outcomes[i];
        if (o.result) ++good;
        if (o.interrupted) ++interrupted;
        if (!recorder->json()) s.out << outcome_line(o, part_name(part), verify) << "\n";
        BoardRecord record{"write", o.device, part_name(part), file.string(), read->sha256, std::nullopt,
                           o.written, o.total, "verified", ""};
        if (i < after.size() && after[i].result) record.ids_after = ids_in(after[i].bytes);
        if (!o.result) {
            record.result = o.interrupted ? "interrupted" : "failed";
            record.reason = o.interrupted ? "stopped by signal " + std::to_string(stopped_by) : o.result.error();
        }
        logged = recorder->record(record) && logged;
    }
    if (outcomes.size() > 1 && !recorder->json()) {
        s.out << outcomes.size() << " boards: " << good << " verified";
        const std::size_t bad = outcomes.size() - good - interrupted;
        if (bad != 0) s.out << ", " << bad << " FAILED";
        if (interrupted != 0) s.out << ", " << interrupted << " INTERRUPTED";
        s.out << "\n";
    }
    if (interrupted != 0) return 128 + stopped_by;
    return good == outcomes.size() && logged ? exit_done : exit_failed;
}

}  // namespace t720x
