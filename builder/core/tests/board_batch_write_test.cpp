// Several boards written side by side on one simulated PC: every part gets
// its pauses (the simulated parts lose what is sent to them during a write
// cycle, so a good read-back proves it), a failing board drops out alone,
// and the batch takes about as long as its slowest board.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "machine/sim/sim_machine.h"
#include "testing/file_bytes.h"
#include "testing/forwarding_machine.h"
#include "testing/sim_descriptions.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {

using namespace test_support;

namespace {

constexpr int first_slot = 5;

// Something different at every address.
std::vector<std::uint8_t> content_bytes(std::size_t size) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + 1);
    return v;
}

PciDevice board_at(int slot) { return {0, static_cast<std::uint8_t>(slot << 3), 0x7200, 0x4B4C, 0xFF, 0x00}; }

std::string nvram_file(int slot) { return "board" + std::to_string(slot) + ".nvram"; }

class BoardBatch : public ::testing::Test {
protected:
    // Powers on a machine with `count` blank boards carrying `part` in slots
    // 5 up; `faults` switches faults on for the boards in the slots it names,
    // `parts` fits others there, and `held` is what their parts hold.
    void power_on(int count, const std::string& part, const std::map<int, Json>& faults = {},
                  const std::map<int, std::string>& parts = {},
                  const std::map<int, std::vector<std::uint8_t>>& held = {}) {
        machine_.reset();
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().extension() == ".nvram") std::filesystem::remove(entry.path());
        }
        for (const auto& [slot, bytes] : held) write_file(folder_.path() / nvram_file(slot), bytes);
        std::vector<Json> boards;
        devices_.clear();
        for (int slot = first_slot; slot < first_slot + count; ++slot) {
            Json extra = Json::object();
            if (faults.count(slot)) extra["faults"] = faults.at(slot);
            boards.push_back(t720x_board(parts.count(slot) ? parts.at(slot) : part, slot, nvram_file(slot), extra));
            devices_.push_back(board_at(slot));
        }
        auto opened = open_described(folder_.path(), machine_with(boards));
        if (!opened) throw std::runtime_error(opened.error());
        machine_ = std::move(opened).value();
    }
    std::uint64_t now() const { return machine::sim::sim_status(*machine_)->now_ns; }
    // A board's part as the machine leaves it.
    std::vector<std::uint8_t> part_contents(int slot) {
        machine_.reset();
        return file_bytes(folder_.path() / nvram_file(slot));
    }

    test_support::TempFolder folder_;
    std::unique_ptr<machine::Machine> machine_;
    std::vector<PciDevice> devices_;
};

TEST_F(BoardBatch, EveryBoardGetsTheWholeContentAndTheBatchTakesLittleLongerThanOneBoard) {
    const struct {
        const char* part;
        std::uint32_t length;
        double at_most;  // eight boards against one
    } cases[] = {
        {"AT29C256", 4096, 1.25},
        {"AT29C512", 1000, 1.25},  // raised to whole pages of 128 bytes
        // While one EEPROM is busy with its byte or in its 5 ms pause the
        // others take theirs.
        {"24C02", 256, 1.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const auto content = content_bytes(0x10000);
        const std::size_t part = nvram_device_index(c.part);
        const std::uint32_t total = nvram_write_length(c.length, NvramDeviceTable[part]);
        std::uint64_t one_board = 0;
        for (const int count : {1, 8}) {
            power_on(count, c.part);
            const std::uint64_t start = now();
            const auto outcomes = write_boards(*machine_, devices_, content, c.length, part, VerifyMode::full);
            const std::uint64_t took = now() - start;
            ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(count));
            for (const BoardOutcome& o : outcomes) {
                EXPECT_TRUE(o.result) << o.result.error();
                EXPECT_EQ(o.written, total);
                EXPECT_EQ(o.verified, total);
            }
            if (count == 1) {
                one_board = took;
            } else {
                EXPECT_LE(static_cast<double>(took), c.at_most * static_cast<double>(one_board))
                    << "one board " << one_board << " ns, eight " << took << " ns";
            }
            for (int slot = first_slot; slot < first_slot + count; ++slot) {
                const auto nvram = part_contents(slot);
                for (std::uint32_t a = 0; a < nvram.size(); ++a) {
                    ASSERT_EQ(nvram[a], a < total ? content[a] : 0xFF) << "slot " << slot << " address " << a;
                }
            }
        }
    }
}

const std::string took_nothing = ": the part took nothing (write-protected, not fitted, or not the part named)";

TEST_F(BoardBatch, AFailingBoardIsReportedWhileTheOthersPass) {
    const struct {
        const char* part;
        VerifyMode verify;
        Json fault;
        std::string error;
        bool config_failure;
    } cases[] = {
        // The lowest address named, though 40h-7Fh differ too.
        {"AT29C256", VerifyMode::full, {{"nvram_write_protected", true}},
         "read back FFh at address 0000h where 01h was written" + took_nothing, true},
        {"AT29C256", VerifyMode::config, {{"nvram_write_protected", true}},
         "read back FFh at address 0040h where C1h was written" + took_nothing, true},
        {"24C02", VerifyMode::full, {{"nvram_write_protected", true}},
         "read back FFh at address 0000h where 01h was written" + took_nothing, true},
        {"24C02", VerifyMode::config, {{"nvram_stuck_busy", true}},
         "the nvRAM stayed busy at address 0000h while it was written", true},
        {"24C02", VerifyMode::full, {{"badr0_misplaced", "below_a0000"}}, "Invalid Memory Base Address", false},
    };
    constexpr int faulty = first_slot + 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + c.fault.dump());
        power_on(8, c.part, {{faulty, c.fault}});
        const auto content = content_bytes(256);
        std::map<std::size_t, std::pair<std::uint32_t, std::uint32_t>> last_written, last_verified;
        const auto outcomes = write_boards(*machine_, devices_, content, 256, nvram_device_index(c.part), c.verify,
                                           [&](std::size_t board, BoardStage stage, std::uint32_t done,
                                               std::uint32_t total) {
                                               auto& last = stage == BoardStage::writing ? last_written[board]
                                                                                         : last_verified[board];
                                               EXPECT_GE(done, last.first) << "board " << board;
                                               last = {done, total};
                                           });
        ASSERT_EQ(outcomes.size(), 8u);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const int slot = first_slot + static_cast<int>(i);
            EXPECT_EQ(outcomes[i].device, board_at(slot));
            if (slot == faulty) {
                EXPECT_FALSE(outcomes[i].result);
                EXPECT_EQ(outcomes[i].result.error(), c.error);
                EXPECT_EQ(outcomes[i].config_failure, c.config_failure);
            } else {
                EXPECT_TRUE(outcomes[i].result) << slot << ": " << outcomes[i].result.error();
                const std::uint32_t read = c.verify == VerifyMode::full ? 256 : 128;
                EXPECT_EQ(last_written[i], std::make_pair(256u, 256u)) << slot;
                EXPECT_EQ(last_verified[i], std::make_pair(read, read)) << slot;
            }
        }
    }
}

// Counts the write commands (C0h to a control byte, offset 3Fh) sent with
// interrupts on.
class WriteCommandWatch final : public test_support::ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;
    int commands = 0;
    int with_interrupts_on = 0;
    void out8(std::uint16_t port, std::uint8_t value) override {
        if ((port & 0x3F) == 0x3F && value == 0xC0) {
            ++commands;
            if (machine::sim::sim_status(inner())->interrupts_enabled) ++with_interrupts_on;
        }
        ForwardingMachine::out8(port, value);
    }
};

// A read-back that is FFh from the first byte to where it failed says the
// part took nothing; one that gave the first byte says only where.
TEST_F(BoardBatch, AReadBackOfNothingButFFhSaysThePartTookNothing) {
    const auto content = content_bytes(256);
    const Json write_protected = {{"nvram_write_protected", true}};
    auto held_but = [&](std::uint32_t address, std::uint8_t value) {
        auto bytes = content;
        bytes[address] = value;
        return bytes;
    };
    const struct {
        const char* what;
        const char* fitted;
        const char* named;
        Json fault;
        std::vector<std::uint8_t> held;  // none: the part starts blank
        std::string error;
    } cases[] = {
        {"write-protected", "24C02", "24C02", write_protected, {},
         "read back FFh at address 0000h where 01h was written" + took_nothing},
        {"no part fitted", "none", "24C02", Json::object(), {},
         "read back FFh at address 0000h where 01h was written" + took_nothing},
        // Byte by byte, each byte's page is programmed with it alone and
        // the next byte's page program wipes it again.
        {"a flash part written as an EEPROM", "AT29C256", "24C02", Json::object(), {},
         "read back FFh at address 0000h where 01h was written" + took_nothing},
        // A part that took its first byte took something.
        {"one byte lost", "24C02", "24C02", write_protected, held_but(0x90, 0xFF),
         "read back FFh at address 0090h where F1h was written"},
        {"an EEPROM written as a flash part", "24C02", "AT29C256", Json::object(), {},
         "read back FFh at address 0001h where 08h was written"},
    };
    constexpr int faulty = first_slot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, std::vector<std::uint8_t>> held;
        if (!c.held.empty()) held[faulty] = c.held;
        // The other board carries the part named, and is written alike.
        power_on(2, c.named, {{faulty, c.fault}}, {{faulty, c.fitted}}, held);
        const auto outcomes = write_boards(*machine_, devices_, content, 256, nvram_device_index(c.named));
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_EQ(outcomes[0].result.error(), c.error);
        EXPECT_TRUE(outcomes[1].result) << outcomes[1].result.error();
    }

    // promkit's message stays its own. An image of FFh bytes reads back
    // right from a blank part, so the failure is no configuration failure
    // and its text reaches the error box.
    power_on(1, "24C02", {{first_slot, write_protected}});
    NvramContent block;
    block.bytes = content;
    block.valid_length = 256;
    ImageBytes all_ff;
    all_ff.fill(0xFF);
    ConfigImage image = image_from_bytes(all_ff);
    ConfigImage backup;
    const auto promkit = write_device_nvram(*machine_, devices_[0], block, image, backup, nvram_device_index("24C02"));
    EXPECT_EQ(promkit.error(), "read back FFh at address 0000h where 01h was written");
}

TEST_F(BoardBatch, EveryByteOfABatchIsWrittenWithInterruptsOff) {
    for (const char* part : {"24C02", "AT29C256"}) {
        SCOPED_TRACE(part);
        power_on(8, part);
        WriteCommandWatch watch(*machine_);
        const auto outcomes = write_boards(watch, devices_, content_bytes(256), 256, nvram_device_index(part));
        for (const BoardOutcome& o : outcomes) EXPECT_TRUE(o.result) << o.result.error();
        EXPECT_EQ(watch.commands, 8 * 256);
        EXPECT_EQ(watch.with_interrupts_on, 0);
        EXPECT_TRUE(machine::sim::sim_status(*machine_)->interrupts_enabled) << "on again at the end";
    }
}

// Where a machine starts failing on one board's ports.
enum class FailingFrom { first_access, inside_a_burst, read_back };

// A machine that fails on the ports of one board, as a remote machine whose
// link to that board breaks, or real hardware that refuses that board's
// ports.
class FailsOnOneBoard final : public test_support::ForwardingMachine {
public:
    FailsOnOneBoard(machine::Machine& inner, std::uint16_t base, FailingFrom from)
        : ForwardingMachine(inner), base_(base), from_(from) {}

    std::uint8_t in8(std::uint16_t port) override {
        // Only a read of the data byte collects a byte read back.
        check(port, port == base_ + 0x3E);
        return ForwardingMachine::in8(port);
    }
    void out8(std::uint16_t port, std::uint8_t value) override {
        check(port, false);
        ForwardingMachine::out8(port, value);
    }
    void disable_interrupts() override {
        in_burst_ = true;
        ForwardingMachine::disable_interrupts();
    }
    void enable_interrupts() override {
        in_burst_ = false;
        ForwardingMachine::enable_interrupts();
    }

private:
    void check(std::uint16_t port, bool reading_back) {
        if (port < base_ || port >= base_ + 0x40) return;
        ++accesses_;
        const bool fails = from_ == FailingFrom::first_access ||
                           (from_ == FailingFrom::inside_a_burst && in_burst_ && accesses_ > 4) ||
                           (from_ == FailingFrom::read_back && reading_back);
        if (fails) throw machine::MachineFailure("the link to the board broke");
    }

    std::uint16_t base_;
    FailingFrom from_;
    bool in_burst_ = false;
    int accesses_ = 0;
};

TEST_F(BoardBatch, AMachineFailingOnOneBoardFailsThatBoardAloneAndEveryBoardHasItsOutcome) {
    constexpr int failing = first_slot + 2;
    for (const FailingFrom from : {FailingFrom::first_access, FailingFrom::inside_a_burst, FailingFrom::read_back}) {
        SCOPED_TRACE(static_cast<int>(from));
        power_on(4, "24C02");
        const auto regs = locate_operation_registers(read_base_address0(*machine_, board_at(failing)));
        ASSERT_TRUE(regs);
        ASSERT_FALSE(regs->memory);
        FailsOnOneBoard tampering(*machine_, static_cast<std::uint16_t>(regs->base), from);
        const auto content = content_bytes(256);
        const auto outcomes = write_boards(tampering, devices_, content, 256, nvram_device_index("24C02"));
        ASSERT_EQ(outcomes.size(), 4u);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const int slot = first_slot + static_cast<int>(i);
            EXPECT_EQ(outcomes[i].device, board_at(slot));
            if (slot == failing) {
                EXPECT_FALSE(outcomes[i].result);
                EXPECT_EQ(outcomes[i].result.error(), "the link to the board broke");
                EXPECT_FALSE(outcomes[i].config_failure) << "a failure with a reason of its own";
                EXPECT_EQ(outcomes[i].written, from == FailingFrom::read_back ? 256u : 0u);
            } else {
                EXPECT_TRUE(outcomes[i].result) << slot << ": " << outcomes[i].result.error();
                EXPECT_EQ(outcomes[i].verified, 256u);
            }
        }
        EXPECT_TRUE(machine::sim::sim_status(*machine_)->interrupts_enabled);
        for (int slot = first_slot; slot < first_slot + 4; ++slot) {
            if (slot != failing) {
                EXPECT_EQ(part_contents(slot), content) << slot;
            }
        }
    }
}

TEST_F(BoardBatch, ABatchOfOneWritesWhatTheOneBoardWriteWrites) {
    const auto content = content_bytes(300);
    for (const char* part : {"24C02", "AT29C256"}) {
        SCOPED_TRACE(part);
        power_on(1, part);
        const auto outcomes =
            write_boards(*machine_, devices_, content, 300, nvram_device_index(part), VerifyMode::config);
        ASSERT_TRUE(outcomes.at(0).result) << outcomes[0].result.error();
        const auto batch = part_contents(first_slot);

        power_on(1, part);
        // The very content, so that its image at 40h is written as it is.
        NvramContent block;
        block.bytes = content;
        block.valid_length = 300;
        ConfigImage image = *copy_image_out_of(block);
        ConfigImage backup;
        ASSERT_TRUE(write_device_nvram(*machine_, devices_[0], block, image, backup, nvram_device_index(part)));
        EXPECT_EQ(part_contents(first_slot), batch);
    }
}

}  // namespace
}  // namespace builder::core::testing
