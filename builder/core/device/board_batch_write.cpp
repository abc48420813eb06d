#include "builder/core/device/board_batch_write.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "builder/core/device/nvram_transfer.h"

namespace builder::core {

namespace {

std::string address_text(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
    return text;
}

// One board of the batch and where it stands.
class BoardRun {
public:
    BoardRun(machine::Machine& m, const PciDevice& device, std::span<const std::uint8_t> content,
             std::uint32_t length, std::size_t part, VerifyMode verify, BurstOrder order)
        : content_(content), verify_(verify) {
        outcome_.device = device;
        const std::uint32_t badr0 = read_base_address0(m, device);
        auto regs = locate_operation_registers(badr0);
        if (!regs) {
            fail(regs.error());
            return;
        }
        regs_ = *regs;
        write_.emplace(content, length, badr0, part, order);
        outcome_.total = write_->total();
        read_total_ = verify == VerifyMode::full ? write_->total() : nvram_read_length;
    }

    bool done() const { return done_; }
    std::uint32_t owed_ms() const { return owed_ms_; }
    void pass_time(std::uint32_t ms) { owed_ms_ -= std::min(owed_ms_, ms); }
    BoardOutcome& outcome() { return outcome_; }

    void interrupt() {
        outcome_.interrupted = true;
        fail("interrupted");
    }

    // The board's next step; it is owed no pause.
    void step(machine::Machine& m, std::size_t index, const BatchProgress& progress) {
        if (write_->burst_due()) {
            write_burst(m);
            if (progress && outcome_.result) progress(index, BoardStage::writing, write_->written(), write_->total());
        } else {
            read_back(m);
            if (progress && outcome_.result) progress(index, BoardStage::verifying, outcome_.verified, read_total_);
        }
    }

private:
    void fail(std::string message) {
        outcome_.result = posix::failure(std::move(message));
        done_ = true;
    }

    void write_burst(machine::Machine& m) {
        if (!write_->burst(m, BurstPauses::owed)) {
            fail("the nvRAM stayed busy at address " + address_text(write_->address()) + " while it was written");
            return;
        }
        outcome_.written = write_->written();
        owed_ms_ = write_->pause_owed_ms();
        // The part settles after the whole write before it is read.
        if (!write_->burst_due()) owed_ms_ += write_end_pause_ms;
    }

    // Collects the read started last time round (other boards' reads ran
    // meanwhile) and starts the next one.
    void read_back(machine::Machine& m) {
        if (pending_) {
            const std::uint32_t address = next_read_ - 1;
            const auto byte = collect_nvram_read(m, regs_);
            if (!byte) {
                fail(nvram_busy_on_read_back(address));
                return;
            }
            const std::uint8_t written = nvram_written_byte(content_, address);
            if (compared(address) && *byte != written) {
                fail(nvram_read_back_mismatch(address, *byte, written));
                return;
            }
            pending_ = false;
            outcome_.verified = next_read_;
        }
        if (next_read_ == read_total_) {
            done_ = true;
            return;
        }
        if (!start_nvram_read(m, regs_, static_cast<std::uint16_t>(next_read_))) {
            fail(nvram_busy_on_read_back(next_read_));
            return;
        }
        ++next_read_;
        pending_ = true;
    }

    bool compared(std::uint32_t address) const {
        return verify_ == VerifyMode::full ||
               (address >= config_image_nvram_offset && address < config_image_nvram_end);
    }

    std::span<const std::uint8_t> content_;
    VerifyMode verify_;
    BoardOutcome outcome_;
    OperationRegisters regs_;
    std::optional<NvramImageWrite> write_;
    std::uint32_t owed_ms_ = 0;
    std::uint32_t read_total_ = 0;
    std::uint32_t next_read_ = 0;  // the next address to start reading
    bool pending_ = false;         // a read of next_read_ - 1 is under way
    bool done_ = false;
};

}  // namespace

std::vector<BoardOutcome> write_boards(machine::Machine& m, std::span<const PciDevice> boards,
                                       std::span<const std::uint8_t> content, std::uint32_t length,
                                       std::size_t part, VerifyMode verify, const BatchProgress& progress,
                                       BurstOrder order, const StopRequested& stop) {
    std::vector<BoardRun> runs;
    runs.reserve(boards.size());
    for (const PciDevice& device : boards) runs.emplace_back(m, device, content, length, part, verify, order);

    for (;;) {
        if (stop && stop()) {
            // The parts still programming their last page get their pause.
            std::uint32_t longest = 0;
            for (BoardRun& run : runs) {
                if (run.done()) continue;
                longest = std::max(longest, run.owed_ms());
                run.interrupt();
            }
            if (longest > 0) m.delay_ms(longest);
            break;
        }
        bool active = false;
        bool stepped = false;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            BoardRun& run = runs[i];
            if (run.done()) continue;
            active = true;
            if (run.owed_ms() == 0) {
                run.step(m, i, progress);
                stepped = true;
            }
        }
        if (!active) break;
        if (stepped) continue;
        // Every board still going is in a pause: wait out the shortest.
        std::uint32_t shortest = UINT32_MAX;
        for (const BoardRun& run : runs) {
            if (!run.done()) shortest = std::min(shortest, run.owed_ms());
        }
        m.delay_ms(shortest);
        for (BoardRun& run : runs) run.pass_time(shortest);
    }

    std::vector<BoardOutcome> outcomes;
    outcomes.reserve(runs.size());
    for (BoardRun& run : runs) outcomes.push_back(std::move(run.outcome()));
    return outcomes;
}

}  // namespace builder::core
