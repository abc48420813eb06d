/*
 * Runs find_target_chip on simulated machines and checks the IDs and location it leaves in
 * state.target_chip and the rows it prints. A test opens a machine with chosen devices, may put an
 * idfile.doc in place and queue keys, then calls search(), which resets the program state before
 * the run. Result -1 means the search returned with a chip, and 1 that the program ended itself.
 * The last test runs the device listing first and so bypasses search(), since a reset in between
 * would lose the device that the listing left addressed.
 */
#include "diag/chip_search.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "build_settings.h"
#include "diag/device_listing.h"
#include "diag/state.h"
#include "screen/keys.h"
#include "sim_fixture.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

// PCI packs the device number above a three-bit function number, so slot 3 gives 18h, and the
// result is always function 0.
constexpr std::uint8_t devfn_of(int slot) { return static_cast<std::uint8_t>(slot << 3); }

class ChipSearch : public SimTest {
protected:
    // Runs the search on its own; -1 when it returned with a chip.
    int search() {
        // Clears what an earlier case left in state, so a chip found before cannot pass for a new
        // result.
        fresh_state();
        return run_program(find_target_chip);
    }
    const TargetChip& chip() const { return state.target_chip; }
};

TEST_F(ChipSearch, IdFileNamesTheChipToSearchFor) {
    // The IDs may be in either case, split by a space or a comma, and followed by a line end. With
    // the device ID missing, 0000h is searched for rather than the default, which is why the third
    // case expects slot 4.
    struct Case {
        const char* content;
        std::uint16_t vendor_id;
        std::uint16_t device_id;
        int slot;
    } cases[] = {
        {"12AB 34CD\r\n", 0x12AB, 0x34CD, 3},
        {"12ab,34cd", 0x12AB, 0x34CD, 3},
        {"12AB", 0x12AB, 0x0000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        machine.reset();
        // The blank board in slot 1 is a decoy: it answers to the default IDs, so a search that
        // ignored the file would stop there and report devfn 08h instead of 18h or 20h.
        open_machine(machine_with({blank_board(1), generic_device(0, 3, 0x12AB, 0x34CD, 0x02, 0x00),
                                               generic_device(0, 4, 0x12AB, 0x0000, 0x02, 0x80)}));
        write_file("idfile.doc", c.content);
        ASSERT_EQ(search(), -1);
        EXPECT_EQ(chip().vendor_id, c.vendor_id);
        EXPECT_EQ(chip().device_id, c.device_id);
        EXPECT_EQ(chip().devfn, devfn_of(c.slot));
        EXPECT_TRUE(chip().found);
        EXPECT_FALSE(screen_has(screen_now(), "Using default"));
        const std::vector<std::string> rows = screen_rows(screen_now());
        EXPECT_EQ(rows[0], "Searching for KELD PCI Linkwright...");
        EXPECT_EQ(rows[1], "PCI Linkwright found.");
        EXPECT_EQ(rows[2], "");
        EXPECT_EQ(screen_now().cursor_row(), 3);
    }
}

TEST_F(ChipSearch, WithoutIdFileTheDefaultIdsFindTheBoardAndItsPorts) {
    // The bridge in slot 0 has another vendor ID, so the search must pass over a device that is
    // present before it reaches slot 5.
    open_machine(machine_with({generic_device(0, 0, 0x5A11, 0x0001, 0x06, 0x00), blank_board(5)}));
    ASSERT_EQ(search(), -1);
    const std::vector<std::string> rows = screen_rows(screen_now());
    EXPECT_EQ(rows[1], "Using default VID & DID for KELD PCI Linkwright...");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "PCI Linkwright found.");
    EXPECT_EQ(chip().vendor_id, settings::maker_vendor_id);
    EXPECT_EQ(chip().device_id, settings::default_device_id);
    EXPECT_EQ(chip().bus, 0);
    EXPECT_EQ(chip().devfn, devfn_of(5));

    // The search itself is checked first; the register address and ports are then checked after
    // this separate call.
    build_port_table();
    // Offset 10h is the first base address register. Its bit 0 marks I/O space and is not part of
    // the address, so badr0 keeps it while io_base and the ports are compared with it masked off.
    const std::uint32_t badr0 = config_dword(0, devfn_of(5), 0x10);
    ASSERT_EQ(badr0 & 1, 1u) << "the default chip decodes its registers in I/O space";
    EXPECT_EQ(chip().badr0, badr0);
    EXPECT_EQ(chip().io_base, badr0 & ~1u);
    // The registers are double words, so neighbouring ports lie 4 apart: entry 3 is the base plus
    // 0Ch.
    for (int k = 0; k < op::count; ++k) {
        EXPECT_EQ(chip().ports[static_cast<std::size_t>(k)], (badr0 & ~1u) + 4u * static_cast<unsigned>(k)) << k;
    }
}

// Opens a FIFO for writing if, after a while, a reader is still waiting for
// one: a program that blocks on the FIFO then goes on, and the test can
// fail rather than hang.
class FifoRescue {
public:
    // The thread starts inside the initialiser list, which works because thread_ is the last
    // member declared: the mutex, the condition variable and both flags exist before watch()
    // touches them.
    explicit FifoRescue(std::filesystem::path fifo)
        : fifo_(std::move(fifo)), thread_([this] { watch(); }) {}
    // Covers a test that leaves its scope early. A second stop() after an explicit one finds the
    // thread already joined and does nothing more.
    ~FifoRescue() { stop(); }
    // True when the reader had to be let go.
    bool stop() {
        {
            // The flag changes under the mutex so that the watcher cannot check it, miss the
            // change and then sleep through the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        woken_.notify_all();
        // Joining first makes the unlocked read of rescued_ below sound, as no other thread can
        // still write it.
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A reader that finishes within two seconds is never interfered with: the wait then
        // returns true and rescued_ stays false.
        if (woken_.wait_for(lock, std::chrono::seconds(2), [this] { return stopped_; })) return;
        while (!stopped_) {
            // Succeeds only while someone has the FIFO open for reading.
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Closing the only writer at once gives the blocked reader end of file. The loop
                // goes on afterwards, because the program might open the FIFO a second time and
                // block again.
                rescued_ = true;
                ::close(fd);
            }
            // Drops the mutex while it waits, which lets stop() set its flag, and wakes at once
            // when that happens.
            woken_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; });
        }
    }

    std::filesystem::path fifo_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
    bool rescued_ = false;
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // all those above.
    std::thread thread_;
};

TEST_F(ChipSearch, IdFileThatIsNotARegularFileIsReportedAndTheDefaultsUsed) {
    enum class Kind { directory, fifo, link_to_fifo, link_to_null_device };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {
        {"directory", Kind::directory},
        {"named pipe", Kind::fifo},
        {"link to a named pipe", Kind::link_to_fifo},
        {"link to the null device", Kind::link_to_null_device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.reset();
        open_machine(machine_with({blank_board(5)}));
        // Clears the previous case's entry, since mkdir, mkfifo and create_symlink fail on a name
        // that exists. For a symbolic link only the link goes, so neither the pipe nor the null
        // device is touched through it.
        std::filesystem::remove_all("idfile.doc");
        std::filesystem::remove_all("pipe");
        // In the directory and null device cases no "pipe" exists. The watcher's open then fails
        // each time and creates nothing, so the rescue stays idle.
        const std::filesystem::path fifo = c.kind == Kind::fifo ? "idfile.doc" : "pipe";
        switch (c.kind) {
            case Kind::directory: ASSERT_EQ(::mkdir("idfile.doc", 0755), 0); break;
            case Kind::fifo: ASSERT_EQ(::mkfifo("idfile.doc", 0644), 0); break;
            case Kind::link_to_fifo:
                ASSERT_EQ(::mkfifo("pipe", 0644), 0);
                std::filesystem::create_symlink("pipe", "idfile.doc");
                break;
            case Kind::link_to_null_device: std::filesystem::create_symlink("/dev/null", "idfile.doc"); break;
        }
        int status = 0;
        {
            // Must be running before the search starts, as a search that blocks on the pipe would
            // never return to this thread.
            FifoRescue rescue(folder.path() / fifo);
            status = search();
            EXPECT_FALSE(rescue.stop()) << "the search waited for a writer to the named pipe";
        }
        ASSERT_EQ(status, -1);
        const std::vector<std::string> rows = screen_rows(screen_now());
        // A file that is present but refused adds a blank row and the error before the default
        // message. With no file at all, the default message stands in row 1.
        EXPECT_EQ(rows[1], "");
        EXPECT_EQ(rows[2], "Error reading idfile.doc.");
        EXPECT_EQ(rows[3], "Using default VID & DID for KELD PCI Linkwright...");
        EXPECT_EQ(chip().vendor_id, settings::maker_vendor_id);
        EXPECT_EQ(chip().devfn, devfn_of(5));
    }
}

TEST_F(ChipSearch, IdFileReachedThroughALinkIsRead) {
    open_machine(machine_with({blank_board(1), generic_device(0, 3, 0x12AB, 0x34CD, 0x02, 0x00)}));
    write_file("ids.txt", "12AB 34CD");
    // Counterpart to the refused links above: what counts is the file the link leads to. The board
    // in slot 1 would be found instead if the link were refused.
    std::filesystem::create_symlink("ids.txt", "idfile.doc");
    ASSERT_EQ(search(), -1);
    EXPECT_EQ(chip().vendor_id, 0x12AB);
    EXPECT_EQ(chip().devfn, devfn_of(3));
}

TEST_F(ChipSearch, NotFoundAsksForOtherIdsAndSearchesForThem) {
    open_machine(machine_with({generic_device(0, 7, 0x0001, 0x0002, 0x02, 0x00)}));
    display.record_key_waits(true);
    // "x" is no answer, "Y" accepts, and then each ID is one digit ended by Enter, giving 0001h
    // and 0002h.
    display.add_keys({key::of_char('x'), key::of_char('Y'), key::of_char('1'), key::enter, key::of_char('2'),
                      key::enter});
    ASSERT_EQ(search(), -1);
    EXPECT_EQ(display.keys_left(), 0u);
    // "x" changed nothing: the question is not asked again.
    const auto& waits = display.key_wait_screens();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_TRUE(waits[1].same_cells(waits[0]));
    EXPECT_EQ(display.presents_at_waits[1], display.presents_at_waits[0]);

    const std::vector<std::string> rows = screen_rows(screen_now());
    const std::vector<std::string> expected = {
        "Searching for KELD PCI Linkwright...",
        "Using default VID & DID for KELD PCI Linkwright...",
        "",
        "KELD PCI Device was not found!",
        "",
        "Should I try a different VID/DID? (Y/N)",
        "Enter Vendor ID : 1",
        "Enter Device ID : 2",
        "",
        "PCI Linkwright found.",
        "",
    };
    // Only the first eleven rows matter; the blank ones are compared too, so the spacing between
    // messages is part of the check.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 11), expected);
    EXPECT_EQ(chip().vendor_id, 0x0001);
    EXPECT_EQ(chip().device_id, 0x0002);
    EXPECT_EQ(chip().devfn, devfn_of(7));
}

TEST_F(ChipSearch, AskingAgainHasNoLimitAndNoEndsTheProgram) {
    open_machine(machine_with({generic_device(0, 7, 0x0001, 0x0002, 0x02, 0x00)}));
    // Two failed rounds: Enter alone twice searches for 0000h and 0000h, then "9" and Enter alone
    // for 0009h and 0000h. "N" at the third question ends the program.
    display.add_keys({key::of_char('y'), key::enter, key::enter, key::of_char('y'), key::of_char('9'), key::enter,
                      key::enter, key::of_char('N')});
    EXPECT_EQ(search(), 1);
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_FALSE(chip().found);
    // The IDs of the last attempt stay in state although nothing was found.
    EXPECT_EQ(chip().vendor_id, 0x0009);
}

TEST_F(ChipSearch, BadVendorIdTakesTheVendorOfTheLastListedDevice) {
    // Vendor FFFFh is no vendor; "y" takes the vendor ID of the device the
    // listing left addressed (the board, listed last as class FFh).
    open_machine(machine_with({generic_device(0, 0, 0x5A11, 0x0001, 0x06, 0x00), blank_board(5)}));
    write_file("idfile.doc", "FFFF 7200");
    // Reset once, before the listing and not again before the search, which needs the device the
    // listing left addressed.
    fresh_state();
    ASSERT_EQ(run_program(list_pci_devices), -1);
    display.add_keys({key::of_char('a'), key::of_char('y')});
    ASSERT_EQ(run_program(find_target_chip), -1);
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_TRUE(screen_has(screen_now(), "Bad Vendor ID!"));
    // The prompt ends without a line break, so the success message lands on the same row, directly
    // below the error.
    EXPECT_EQ(row_starting_with(screen_now(), "Press any key...PCI Linkwright found."),
              row_starting_with(screen_now(), "Bad Vendor ID!") + 1);
    EXPECT_EQ(chip().vendor_id, settings::maker_vendor_id);
    EXPECT_EQ(chip().devfn, devfn_of(5));
}

}  // namespace
}  // namespace diag::testing
