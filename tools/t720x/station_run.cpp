#include "tools/t720x/station_run.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "builder/core/device/nvram_parts.h"
#include "builder/core/device/nvram_transfer.h"
#include "diag/core/fifo_loopback.h"
#include "diag/core/pci_bios.h"
#include "posix/hex_text.h"
#include "tools/t720x/board_batch_read.h"

namespace t720x {

namespace {

using builder::core::PciDevice;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A check the machine refuses what it needs fails with the machine's
// reason; nothing past the refusal could be told truthfully.
template <typename Check>
CheckResult timed(CheckId id, Check check) {
    const auto start = Clock::now();
    CheckResult result;
    try {
        result = check();
    } catch (const machine::MachineFailure& refused) {
        result = failed_check(id, refused.what());
    }
    result.seconds = seconds_since(start);
    return result;
}

struct BoardState {
    BoardReport report;
    diag::core::Board board;
    std::string registers_barred;  // why the mailbox and FIFO tests cannot run
    bool tested = false;
};

std::string hex2(unsigned value) { return posix::hex_text(value, 2) + "h"; }

// The FIFO test's verdict. The chip asked for 100 bytes from an address
// it keeps double-word aligned hands the pattern back from the lane
// offset on, so 100 less that offset are due before the FIFO is empty: a
// bus master that stops early is as faulty as one that garbles a byte,
// though a console run that only counts mismatches would pass it.
CheckResult fifo_verdict(const diag::core::FifoResult& r) {
    const CheckId id = CheckId::fifo_test_1;
    const std::size_t due = diag::core::fifo_transfer_bytes - static_cast<std::size_t>(r.lane_offset);
    const diag::core::FifoByte* bad = r.first_mismatch();
    const auto mismatch = [&] {
        return failed_check(id, "byte " + std::to_string(bad->index) + " (lane " + std::to_string(bad->lane) +
                                    "): read " + hex2(bad->read) + ", the pattern " + hex2(bad->expected) + " (" +
                                    std::to_string(r.mismatches) + " of " + std::to_string(r.bytes.size()) +
                                    " bytes wrong)");
    };
    if (bad != nullptr && bad->index < due) return mismatch();
    if (!r.emptied) {
        return failed_check(id, "the FIFO never said it was empty: " + std::to_string(r.bytes.size()) +
                                    " bytes read of a transfer of " + std::to_string(diag::core::fifo_transfer_bytes));
    }
    if (r.bytes.size() != due) {
        return failed_check(id, "the FIFO said it was empty after " + std::to_string(r.bytes.size()) + " bytes, " +
                                    std::to_string(due) + " due");
    }
    if (bad != nullptr) return mismatch();
    return passed(id, std::to_string(r.bytes.size()) + " bytes looped back, lane offset " +
                          std::to_string(r.lane_offset));
}

// The bus-master buffer all boards read the pattern from (the chips only
// read it, so one serves them all), or why there is none.
struct SharedBuffer {
    machine::DmaBuffer buffer;
    std::string refusal;
};
SharedBuffer pattern_buffer(machine::Machine& m) {
    SharedBuffer b;
    try {
        b.buffer = m.dma_buffer(diag::core::pattern_length);
    } catch (const machine::MachineFailure& refused) {
        b.refusal = refused.what();
        return b;
    }
    if (b.buffer.data == nullptr || b.buffer.size < diag::core::pattern_length) {
        b.refusal = "this machine has no bus-master buffer for the chip to read the pattern from";
    }
    return b;
}

// One board's FIFO test under way, with the command register it had
// before, put back afterwards: the test turns bus mastering on, and a
// board left so could master the bus into memory this program no longer
// holds once it has ended.
struct FifoRun {
    BoardState* state;
    std::unique_ptr<diag::core::FifoLoopback> test;
    std::uint16_t command = 0;
    Clock::time_point start;
    std::optional<CheckResult> result;

    void end(machine::Machine& m, std::optional<CheckResult> outcome = std::nullopt) {
        try {
            test->finish();
            diag::core::write_config_word(m, state->board.address, diag::core::command_register, command);
        } catch (const machine::MachineFailure& refused) {
            if (!outcome) outcome = failed_check(CheckId::fifo_test_1, refused.what());
        }
        result = outcome ? *outcome : fifo_verdict(test->result());
        result->seconds = seconds_since(start);
    }
};

void run_fifo_tests(machine::Machine& m, std::vector<BoardState>& boards) {
    std::vector<FifoRun> runs;
    std::optional<SharedBuffer> shared;
    for (BoardState& s : boards) {
        if (!s.tested) continue;
        if (!s.registers_barred.empty()) {
            s.report.checks.push_back(not_run(CheckId::fifo_test_1, s.registers_barred));
            continue;
        }
        if (!shared) shared = pattern_buffer(m);
        if (!shared->refusal.empty()) {
            s.report.checks.push_back(failed_check(CheckId::fifo_test_1, shared->refusal));
            continue;
        }
        FifoRun run{&s, std::make_unique<diag::core::FifoLoopback>(m, s.board, shared->buffer), 0, Clock::now(), {}};
        try {
            run.command = diag::core::read_config_word(m, s.board.address, diag::core::command_register);
            run.test->start();
        } catch (const machine::MachineFailure& refused) {
            run.end(m, failed_check(CheckId::fifo_test_1, refused.what()));
        }
        runs.push_back(std::move(run));
    }
    // A byte from each board in turn: while one chip's bus master fills its
    // FIFO, the others' are read.
    for (bool going = true; going;) {
        going = false;
        for (FifoRun& run : runs) {
            if (run.result) continue;
            try {
                if (run.test->next()) {
                    going = true;
                    continue;
                }
                run.end(m);
            } catch (const machine::MachineFailure& refused) {
                run.end(m, failed_check(CheckId::fifo_test_1, refused.what()));
            }
        }
    }
    for (FifoRun& run : runs) run.state->report.checks.push_back(*run.result);
}

// The nvRAM of every board still tested, read back side by side against
// the bytes a write of the file makes, as `device verify` compares them.
void run_nvram_checks(machine::Machine& m, std::vector<BoardState>& boards, const StationPlan& plan) {
    const builder::core::NvramDevice& part = builder::core::NvramDeviceTable[*plan.part];
    std::vector<BoardState*> reading;
    std::vector<builder::core::PciDevice> devices;
    for (BoardState& s : boards) {
        if (!s.tested) continue;
        const auto regs = builder::core::locate_operation_registers(s.board.badr0);
        if (!regs) {
            s.report.checks.push_back(not_run(CheckId::nvram, "the nvRAM is reached through the operation "
                                                              "registers, and BADR0 is misplaced: " +
                                                                  regs.error()));
            continue;
        }
        reading.push_back(&s);
        devices.push_back(s.report.device);
    }
    if (reading.empty()) return;
    const auto start = Clock::now();
    const std::uint32_t total = builder::core::nvram_write_length(plan.nvram_length, part);
    const std::vector<BoardRead> reads = read_boards(m, devices, total, plan.nvram_content);
    const double seconds = seconds_since(start);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        CheckResult r = reads[i].result ? passed(CheckId::nvram, std::to_string(total) + " bytes as the file has them")
                                        : failed_check(CheckId::nvram, reads[i].result.error());
        r.seconds = seconds;
        reading[i]->report.checks.push_back(std::move(r));
    }
}

}  // namespace

bool BoardReport::passed() const {
    if (!refusal.empty() || checks.empty()) return false;
    for (const CheckResult& c : checks) {
        if (c.verdict != Verdict::pass) return false;
    }
    return true;
}

std::vector<BoardReport> run_station(machine::Machine& m, std::span<const PciDevice> devices, const StationPlan& plan) {
    std::vector<BoardState> boards(devices.size());
    // Board after board, the checks that make the chip wait for nothing.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        BoardState& s = boards[i];
        s.report.device = devices[i];
        s.report.refusal = m.write_guard(devices[i].bus, devices[i].device_function);
        if (!s.report.refusal.empty()) continue;
        s.tested = true;
        auto& checks = s.report.checks;
        checks.push_back(timed(CheckId::identity, [&] { return check_identity(m, devices[i], plan.image); }));
        checks.push_back(timed(CheckId::bars, [&] { return check_bars(m, devices[i], plan.image); }));
        s.board = diag::core::board_at(m, address_of(devices[i]));
        s.registers_barred = register_tests_barred(s.board);
        for (const CheckId id : {CheckId::omb_test_1, CheckId::omb_test_2}) {
            if (!s.registers_barred.empty()) {
                checks.push_back(not_run(id, s.registers_barred));
                continue;
            }
            checks.push_back(timed(id, [&] {
                return id == CheckId::omb_test_1 ? check_omb_test_1(m, s.board) : check_omb_test_2(m, s.board);
            }));
        }
    }
    run_fifo_tests(m, boards);
    if (plan.part) run_nvram_checks(m, boards, plan);

    std::vector<BoardReport> reports;
    reports.reserve(boards.size());
    for (BoardState& s : boards) reports.push_back(std::move(s.report));
    return reports;
}

}  // namespace t720x
