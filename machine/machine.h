#pragma once
// The one interface to everything the programs once took from the BIOS and
// the hardware: the PCI BIOS at register level, I/O ports, physical memory
// below 1 MB, a buffer the chip can read as a bus master, interrupts, time
// and the free-memory figure.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "posix/result.h"

namespace machine {

// The processor registers of a PCI BIOS call (interrupt 1Ah, AH = B1h).
struct Regs {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
    std::uint32_t esi = 0;
    std::uint32_t edi = 0;
    bool carry = false;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(eax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(eax); }
    std::uint16_t ax() const { return static_cast<std::uint16_t>(eax); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(ebx >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(ebx); }
    std::uint16_t bx() const { return static_cast<std::uint16_t>(ebx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(ecx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(ecx); }
    std::uint16_t cx() const { return static_cast<std::uint16_t>(ecx); }
    std::uint16_t dx() const { return static_cast<std::uint16_t>(edx); }
    std::uint16_t si() const { return static_cast<std::uint16_t>(esi); }
    std::uint16_t di() const { return static_cast<std::uint16_t>(edi); }

    void set_ah(std::uint8_t v) { eax = (eax & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
    void set_al(std::uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
    void set_ax(std::uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
    void set_bh(std::uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
    void set_bl(std::uint8_t v) { ebx = (ebx & 0xFFFFFF00u) | v; }
    void set_bx(std::uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
    void set_ch(std::uint8_t v) { ecx = (ecx & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
    void set_cl(std::uint8_t v) { ecx = (ecx & 0xFFFFFF00u) | v; }
    void set_cx(std::uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void set_dx(std::uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
    void set_si(std::uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
    void set_di(std::uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
};

// PCI BIOS function numbers (AL with AH = B1h) and return codes (AH).
namespace pci {
inline constexpr std::uint8_t function_id = 0xB1;
inline constexpr std::uint8_t installation_check = 0x01;
inline constexpr std::uint8_t find_device = 0x02;
inline constexpr std::uint8_t find_class_code = 0x03;
inline constexpr std::uint8_t generate_special_cycle = 0x06;
inline constexpr std::uint8_t read_config_byte = 0x08;
inline constexpr std::uint8_t read_config_word = 0x09;
inline constexpr std::uint8_t read_config_dword = 0x0A;
inline constexpr std::uint8_t write_config_byte = 0x0B;
inline constexpr std::uint8_t write_config_word = 0x0C;
inline constexpr std::uint8_t write_config_dword = 0x0D;

inline constexpr std::uint8_t successful = 0x00;
inline constexpr std::uint8_t func_not_supported = 0x81;
inline constexpr std::uint8_t bad_vendor_id = 0x83;
inline constexpr std::uint8_t device_not_found = 0x86;
inline constexpr std::uint8_t bad_register_number = 0x87;

// "PCI " in EDX after a successful installation check.
inline constexpr std::uint32_t signature = 0x20494350;
}  // namespace pci

// Memory the chip can read and write as a bus master. The pointer stays
// valid until the machine is closed; `physical` is the address the chip
// sees (below 1 MB where the machine can manage it).
struct DmaBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t physical = 0;
    std::size_t size = 0;
};

// The free-memory figure of a machine that has no figure of its own (the
// default simulated PC, real hardware): a content block of 1 MiB + 64 KiB,
// every address an Intel Hex file can reach with segment records, plus the
// 10 KiB the builder keeps back.
inline constexpr std::uint32_t default_free_memory = 1'124'352;

// Thrown by a machine when it cannot do what a call asks and cannot answer
// truthfully in its place: real hardware refusing a right, a link to a
// remote machine that broke. The message says what failed. Whatever needed
// the call cannot go on truthfully past it: the builder reports a failed
// transfer with this message and keeps its image; a batch of boards fails
// the board it happened on and goes on with the others; pcidiag writes it
// on its console and ends there, the screen kept.
class MachineFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The failure of a machine on real hardware when the system refuses it what
// a call needs (a port, memory below 1 MB, a bus-master buffer). The
// message names what is missing.
class AccessRefused : public MachineFailure {
public:
    using MachineFailure::MachineFailure;
};

class Machine {
public:
    virtual ~Machine() = default;

    // Interrupt 1Ah with AH = B1h: registers in, registers and carry out.
    virtual void pci_bios(Regs& regs) = 0;

    virtual std::uint8_t in8(std::uint16_t port) = 0;
    virtual std::uint16_t in16(std::uint16_t port) = 0;
    virtual std::uint32_t in32(std::uint16_t port) = 0;
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
    virtual void out16(std::uint16_t port, std::uint16_t value) = 0;
    virtual void out32(std::uint16_t port, std::uint32_t value) = 0;

    // Physical memory from A0000h to FFFFFh, one byte at a time.
    virtual std::uint8_t peek8(std::uint32_t address) = 0;
    virtual void poke8(std::uint32_t address, std::uint8_t value) = 0;

    // A bus-master buffer of at least `size` bytes; data is nullptr when
    // none can be had.
    virtual DmaBuffer dma_buffer(std::size_t size) = 0;

    virtual void disable_interrupts() = 0;
    virtual void enable_interrupts() = 0;

    // Whole seconds of a clock that runs on; a delay of whole milliseconds.
    virtual std::uint32_t clock_seconds() = 0;
    virtual void delay_ms(std::uint32_t ms) = 0;
    // The same clock in microseconds, and a delay as fine: what a batch of
    // boards needs to know when each part's pause is over while it works
    // on the others.
    virtual std::uint64_t clock_us() = 0;
    virtual void delay_us(std::uint32_t us) = 0;

    // Bytes of memory free for a program's data, the figure the builder
    // sizes its content block from.
    virtual std::uint32_t free_memory() = 0;

    // Why this machine never writes the device at `bus` and `devfn` (a
    // kernel driver owns it, it is a bridge, the firmware console draws on
    // it); empty when its writes reach it. A test of a guarded device would
    // only measure the guard, so a test station refuses it with this reason.
    virtual std::string write_guard(std::uint8_t bus, std::uint8_t devfn) {
        (void)bus;
        (void)devfn;
        return {};
    }
};

// One kind of machine that T720X_MACHINE (or a tool's --machine) can name,
// one row of machine_kinds(): every program and tool reads the variable
// through this table, and their usage texts and README's table are made
// from it, so that no tool can decide by a rule of its own.
struct MachineKind {
    std::string_view name;     // the word the value is: "linux"; empty for a path, or for unset
    std::string_view follows;  // what comes between the name and the operand: ":dump="
    std::string_view operand;  // what the user writes last: "FILE"; empty when nothing follows
    std::string_view help;     // one line
    // The description a simulated machine opens (made on first use for the
    // default machine); null for real hardware.
    posix::Result<std::filesystem::path> (*description)(const std::string& operand);
    posix::Result<std::unique_ptr<Machine>> (*open)(const std::string& operand);
};

// The kinds, in the order usage texts list them.
std::span<const MachineKind> machine_kinds();

// A kind as the user writes it: "linux:dump=FILE", "DESCRIPTION"; empty for
// the row of an unset T720X_MACHINE.
std::string machine_kind_text(const MachineKind& kind);

// The kinds one to a line, "  TEXT  help" with the helps in one column, for
// usage texts; with `simulated_only`, the kinds that have a description.
std::string machine_kinds_usage(bool simulated_only = false);

struct ChosenMachine {
    const MachineKind* kind = nullptr;
    std::string operand;  // the path or file the value names; empty when nothing follows
};

// The row `choice` (as T720X_MACHINE takes it) belongs to. Empty is unset. A
// value whose word before any ":" is a kind's name is that kind or refused
// (a folder named "linuxlab" is a path, "linux:" is refused); anything else
// is the path of a simulated machine's description or folder.
posix::Result<ChosenMachine> choose_machine(const std::string& choice);

// Opens the machine that T720X_MACHINE names (see open_machine_from). On
// failure the message is one line.
posix::Result<std::unique_ptr<Machine>> open_machine();

// `choice` as T720X_MACHINE takes it (see choose_machine).
posix::Result<std::unique_ptr<Machine>> open_machine_from(const std::string& choice);

}  // namespace machine
