#include "builder/core/device/board_batch_write.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "builder/core/device/nvram_transfer.h"

namespace builder::core {

namespace {

std::string address_text(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
    return text;
}

bool in_config(std::uint32_t address) {
    return address >= config_image_nvram_offset && address < config_image_nvram_end;
}

// Said after a read-back that is FFh from the first byte to where it
// failed: the part took nothing, and those are the reasons a production
// line meets.
constexpr std::string_view part_took_nothing_hint =
    ": the part took nothing (write-protected, not fitted, or not the part named)";

// Processor interrupts off while any board of the batch is inside an
// EEPROM byte's write, as a burst has them; on again once none is, and
// whatever way the batch ends.
class BurstInterrupts {
public:
    explicit BurstInterrupts(machine::Machine& m) : m_(m) {}
    ~BurstInterrupts() {
        if (inside_ > 0) m_.enable_interrupts();
    }
    BurstInterrupts(const BurstInterrupts&) = delete;
    BurstInterrupts& operator=(const BurstInterrupts&) = delete;

    void enter() {
        if (inside_++ == 0) m_.disable_interrupts();
    }
    void leave() {
        if (--inside_ == 0) m_.enable_interrupts();
    }

private:
    machine::Machine& m_;
    int inside_ = 0;
};

// One board of the batch and where it stands. It touches the machine only
// in its steps, so that a machine failing on this board, wherever it
// fails, is this board's failure alone.
//
// With its pauses in place (a board alone) each step makes the pauses that
// follow it. Otherwise a step says until when the part must be left alone,
// by the machine's clock, and the batch works on the other boards
// meanwhile; an EEPROM byte's write is then taken in steps too, so that
// the other boards also run while this part is busy with the byte.
class BoardRun {
public:
    BoardRun(const PciDevice& device, std::span<const std::uint8_t> content, std::uint32_t length,
             std::size_t part, VerifyMode verify, BurstPauses pauses, BurstOrder order)
        : content_(content),
          length_(length),
          part_(part),
          verify_(verify),
          pauses_(pauses),
          order_(order),
          stepwise_(pauses == BurstPauses::owed && NvramDeviceTable.at(part).kind == nvram_eeprom) {
        outcome_.device = device;
        outcome_.total = nvram_write_length(length, NvramDeviceTable.at(part));
    }

    bool done() const { return done_; }
    // Not inside an EEPROM byte's write: the board may be stopped here
    // without a byte left half-sent.
    bool between_bursts() const { return stage_ == EepromStage::idle; }
    // Stopped on request: the board is left as it stands.
    void interrupt() {
        outcome_.interrupted = true;
        fail("interrupted", false);
        done_ = true;
    }
    // The clock's microsecond from which the part may be worked on again.
    std::uint64_t resume_at_us() const { return resume_at_us_; }
    BoardOutcome& outcome() { return outcome_; }

    // The board's next step; its part is owed no pause.
    void step(machine::Machine& m, BurstInterrupts& interrupts, std::size_t index, const BatchProgress& progress) {
        try {
            if (!write_) {
                start(m);
            } else if (!outcome_.result) {
                // The pauses a failed write leaves are over.
                done_ = true;
            } else if (writing()) {
                if (stepwise_) {
                    eeprom_step(m, interrupts);
                } else {
                    write_burst(m);
                }
                if (progress && outcome_.result && stage_ == EepromStage::idle) {
                    progress(index, BoardStage::writing, outcome_.written, write_->total());
                }
            } else {
                read_back(m);
                if (progress && outcome_.result) progress(index, BoardStage::verifying, outcome_.verified, read_total_);
            }
        } catch (const machine::MachineFailure& failure) {
            // Nothing more can be known of this board; its pauses are moot.
            if (stage_ != EepromStage::idle) interrupts.leave();
            stage_ = EepromStage::idle;
            fail(failure.what(), false);
            done_ = true;
        }
    }

private:
    // Where an EEPROM byte's write taken in steps stands.
    enum class EepromStage { idle, address_sent, byte_sent };

    void fail(std::string message, bool config_failure) {
        outcome_.result = posix::failure(std::move(message));
        outcome_.config_failure = config_failure;
    }

    void fail_busy_writing() {
        const std::uint32_t address = write_ ? write_->address_at(outcome_.written) : outcome_.written;
        fail("the nvRAM stayed busy at address " + address_text(address) + " while it was written", true);
    }

    bool writing() const { return stepwise_ ? outcome_.written < write_->total() : write_->burst_due(); }

    // The part is left alone for `ms` from now: at least that long by the
    // clock, whose microseconds are whole ones.
    void owe(machine::Machine& m, std::uint32_t ms) {
        if (pauses_ == BurstPauses::in_place) {
            if (ms > 0) m.delay_ms(ms);
            return;
        }
        resume_at_us_ = m.clock_us() + std::uint64_t{ms} * 1000 + 1;
    }

    // Where the registers are goes with the first burst: a burst that finds
    // none still leaves a flash part its pause, as every burst does.
    void start(machine::Machine& m) {
        const std::uint32_t badr0 = read_base_address0(m, outcome_.device);
        write_.emplace(content_, length_, badr0, part_, order_);
        read_total_ = read_back_length(write_->total(), verify_);
        if (!stepwise_) return;
        const auto regs = locate_operation_registers(badr0);
        if (!regs) {
            fail(regs.error(), false);
            owe(m, write_end_pause_ms);
            return;
        }
        regs_ = *regs;
    }

    void write_burst(machine::Machine& m) {
        const auto& burst = write_->burst(m, pauses_);
        if (burst) {
            outcome_.written = write_->written();
        } else if (!burst.error().empty()) {
            // No registers where base address register 0 points.
            fail(burst.error(), false);
        } else {
            fail_busy_writing();
        }
        // The part settles after the whole write (or after the burst that
        // ended it) before it is read.
        owe(m, write_->pause_owed_ms() + (write_->burst_due() ? 0 : write_end_pause_ms));
    }

    // The next step of an EEPROM byte's write: the address, the byte once
    // the part has taken the address, the pause once it has taken the byte.
    // Each wait for the part gives up as wait_nvram_ready does.
    void eeprom_step(machine::Machine& m, BurstInterrupts& interrupts) {
        if (stage_ == EepromStage::idle) {
            interrupts.enter();
            start_eeprom_write(m, *regs_, static_cast<std::uint16_t>(write_->address_at(outcome_.written)));
            stage_ = EepromStage::address_sent;
            wait_start_ = m.clock_seconds();
            return;
        }
        if (nvram_busy(m, *regs_)) {
            if (m.clock_seconds() - wait_start_ > 1) {
                interrupts.leave();
                stage_ = EepromStage::idle;
                fail_busy_writing();
                owe(m, write_end_pause_ms);
            }
            return;
        }
        if (stage_ == EepromStage::address_sent) {
            send_nvram_byte(m, *regs_, nvram_written_byte(content_, write_->address_at(outcome_.written)));
            stage_ = EepromStage::byte_sent;
            wait_start_ = m.clock_seconds();
            return;
        }
        interrupts.leave();
        stage_ = EepromStage::idle;
        ++outcome_.written;
        // The part's own write cycle; a command sent during it is lost.
        owe(m, nvram_timings(nvram_eeprom).burst_pause_ms + (writing() ? 0 : write_end_pause_ms));
    }

    // Collects the read started last time round (other boards' reads ran
    // meanwhile) and starts the next one.
    void read_back(machine::Machine& m) {
        if (!reading_) {
            // Located afresh, as a read of the nvRAM on its own does.
            auto regs = locate_operation_registers(read_base_address0(m, outcome_.device));
            if (!regs) {
                fail(regs.error(), false);
                done_ = true;
                return;
            }
            regs_ = *regs;
            reading_ = true;
        }
        if (pending_ && !collect(m)) {
            done_ = true;
            return;
        }
        if (next_read_ == read_total_) {
            done_ = true;
            return;
        }
        if (!start_nvram_read(m, *regs_, static_cast<std::uint16_t>(next_read_))) {
            fail(nvram_busy_on_read_back(next_read_), next_read_ < nvram_read_length);
            done_ = true;
            return;
        }
        ++next_read_;
        pending_ = true;
    }

    // The byte read last; false when the board has failed on it.
    bool collect(machine::Machine& m) {
        pending_ = false;
        const std::uint32_t address = next_read_ - 1;
        const auto byte = collect_nvram_read(m, *regs_);
        if (!byte) {
            fail(nvram_busy_on_read_back(address), address < nvram_read_length);
            return false;
        }
        outcome_.verified = next_read_;
        if (*byte == 0xFF && blank_run_ == address) ++blank_run_;
        if (address < nvram_read_length) {
            head_[address] = *byte;
            return address + 1 < nvram_read_length || judge_head();
        }
        const std::uint8_t written = nvram_written_byte(content_, address);
        if (*byte != written) {
            fail_read_back(address, *byte, written, false);
            return false;
        }
        return true;
    }

    // A byte read back other than written. When the part gave FFh from
    // its first byte up to this one, and the first byte written was not
    // FFh, it took nothing: it is erased or protected, none answers at all,
    // or it is a flash part written byte by byte, which keeps at most each
    // page's last byte. A part that took the first byte is none of these.
    void fail_read_back(std::uint32_t address, std::uint8_t read, std::uint8_t written, bool config_failure) {
        fail(nvram_read_back_mismatch(address, read, written), config_failure);
        outcome_.part_took_nothing = blank_run_ > address && nvram_written_byte(content_, 0) != 0xFF;
    }

    // Bytes 0-127 are compared once all are in, the way the configuration
    // read-back has always been judged: a difference in 40h-7Fh is a failed
    // configuration, even where a byte before it differs too. The failure
    // names the lowest address that differs.
    bool judge_head() {
        std::optional<std::uint32_t> first;
        bool config_differs = false;
        for (std::uint32_t address = 0; address < nvram_read_length; ++address) {
            const bool compared = in_config(address) || (verify_ == VerifyMode::full && address < write_->total());
            if (!compared || head_[address] == nvram_written_byte(content_, address)) continue;
            if (!first) first = address;
            config_differs |= in_config(address);
        }
        if (!first) return true;
        fail_read_back(*first, head_[*first], nvram_written_byte(content_, *first), config_differs);
        outcome_.verified = *first;
        return false;
    }

    std::span<const std::uint8_t> content_;
    std::uint32_t length_;
    std::size_t part_;
    VerifyMode verify_;
    BurstPauses pauses_;
    BurstOrder order_;
    bool stepwise_;  // EEPROM bytes written in steps
    BoardOutcome outcome_;
    std::optional<NvramImageWrite> write_;  // made by the first step
    // Located by the first step for a write in steps, and again when the
    // read-back begins.
    std::optional<OperationRegisters> regs_;
    bool reading_ = false;
    EepromStage stage_ = EepromStage::idle;
    std::uint32_t wait_start_ = 0;  // the clock's second a wait for the part began
    std::uint64_t resume_at_us_ = 0;
    std::array<std::uint8_t, nvram_read_length> head_{};
    std::uint32_t read_total_ = 0;
    std::uint32_t next_read_ = 0;  // the next address to start reading
    std::uint32_t blank_run_ = 0;  // bytes read back FFh from address 0 on, without a break
    bool pending_ = false;         // a read of next_read_ - 1 is under way
    bool done_ = false;
};

}  // namespace

std::optional<VerifyMode> find_verify_mode(std::string_view name) {
    for (const VerifyModeRow& row : verify_modes) {
        if (row.name == name) return row.mode;
    }
    return std::nullopt;
}

std::uint32_t read_back_length(std::uint32_t written, VerifyMode verify) {
    return verify == VerifyMode::full ? std::max(written, nvram_read_length) : nvram_read_length;
}

namespace {

// The batch itself; its failures say what and where, without the hint.
std::vector<BoardOutcome> run_batch(machine::Machine& m, std::span<const PciDevice> boards,
                                    std::span<const std::uint8_t> content, std::uint32_t length, std::size_t part,
                                    VerifyMode verify, const BatchProgress& progress, BurstOrder order,
                                    const StopRequested& stop) {
    // A lone board has nobody to give its pauses to: it makes them inside
    // its bursts, with interrupts off, as a write to one board always has.
    const BurstPauses pauses = boards.size() == 1 ? BurstPauses::in_place : BurstPauses::owed;
    std::vector<BoardRun> runs;
    runs.reserve(boards.size());
    for (const PciDevice& device : boards) runs.emplace_back(device, content, length, part, verify, pauses, order);

    BurstInterrupts interrupts(m);
    bool stopping = false;
    for (;;) {
        // A stop is taken between bursts: a board inside an EEPROM byte's
        // write finishes that byte first, and no flash page is cut short.
        if (!stopping && stop && stop()) stopping = true;
        if (stopping) {
            for (BoardRun& run : runs) {
                if (!run.done() && run.between_bursts()) run.interrupt();
            }
        }
        bool active = false;
        bool stepped = false;
        std::uint64_t now = pauses == BurstPauses::owed ? m.clock_us() : 0;
        std::uint64_t earliest = UINT64_MAX;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            BoardRun& run = runs[i];
            if (run.done()) continue;
            active = true;
            if (run.resume_at_us() <= now) {
                run.step(m, interrupts, i, progress);
                stepped = true;
                if (pauses == BurstPauses::owed) now = m.clock_us();
            } else {
                earliest = std::min(earliest, run.resume_at_us());
            }
        }
        if (!active) break;
        if (stepped) continue;
        // Every board still going is in a pause: wait out the shortest.
        m.delay_us(static_cast<std::uint32_t>(std::min<std::uint64_t>(earliest - now, UINT32_MAX)));
    }

    if (stopping && pauses == BurstPauses::owed) {
        // The parts still programming their last burst get their pause
        // before anything else may touch them.
        std::uint64_t settled = 0;
        for (BoardRun& run : runs) {
            if (run.outcome().interrupted) settled = std::max(settled, run.resume_at_us());
        }
        const std::uint64_t now = m.clock_us();
        if (settled > now) m.delay_us(static_cast<std::uint32_t>(std::min<std::uint64_t>(settled - now, UINT32_MAX)));
    }

    std::vector<BoardOutcome> outcomes;
    outcomes.reserve(runs.size());
    for (BoardRun& run : runs) outcomes.push_back(std::move(run.outcome()));
    return outcomes;
}

}  // namespace

std::vector<BoardOutcome> write_boards(machine::Machine& m, std::span<const PciDevice> boards,
                                       std::span<const std::uint8_t> content, std::uint32_t length,
                                       std::size_t part, VerifyMode verify, const BatchProgress& progress,
                                       BurstOrder order, const StopRequested& stop) {
    std::vector<BoardOutcome> outcomes = run_batch(m, boards, content, length, part, verify, progress, order, stop);
    for (BoardOutcome& o : outcomes) {
        if (o.part_took_nothing) o.result = posix::failure(o.result.error() + std::string(part_took_nothing_hint));
    }
    return outcomes;
}

posix::Result<> write_device_nvram(machine::Machine& m, const PciDevice& device, NvramContent& content,
                                   ConfigImage& image, ConfigImage& backup, std::size_t part,
                                   const WriteProgress& progress) {
    if (auto placed = copy_image_into(content, image); !placed) return posix::failure(placed.error());
    backup = image;
    BatchProgress told;
    if (progress) {
        told = [&progress](std::size_t, BoardStage stage, std::uint32_t done, std::uint32_t total) {
            if (stage == BoardStage::writing) progress(done, total);
        };
    }
    // Every byte written is read back, not only 40h-7Fh as in the DOS
    // version: on purpose (see verify_modes).
    const BoardOutcome outcome =
        run_batch(m, {&device, 1}, content.bytes, content.valid_length, part, VerifyMode::full, told,
                  BurstOrder::from_start, {})
            .front();
    if (outcome.result) return posix::success();
    // promkit's own texts: the read-back's without the hint a batch adds.
    // The command's own result message says all there is of these.
    if (outcome.config_failure) return posix::failure("");
    return outcome.result;
}

}  // namespace builder::core
