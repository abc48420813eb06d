// t720x-sim show: the machine after power-on, as a program would find it
// through the PCI BIOS: every device, its BARs as assigned and sized, and
// each board's nvRAM part.
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <fstream>

#include "machine/sim/description_schema.h"
#include "machine/sim/sim_machine.h"
#include "posix/hex_text.h"
#include "tools/t720x_sim/commands.h"

namespace t720x_sim {

namespace {

using namespace machine::sim;

// Reaches the configuration registers of the function at `at` through the machine's PCI BIOS
// calls, so the listing shows what a program would find. It holds only a reference: the machine
// must outlive it.
struct Config {
    machine::Machine& m;
    PciLocation at;

    std::uint32_t read(std::uint8_t reg) {
        machine::Regs r;
        r.eax = 0xB10A;
        // Bus in the high byte of BX, device and function in the low one: 01:03.0 gives 0118h.
        r.ebx = std::uint32_t{at.bus} << 8 | at.devfn();
        r.edi = reg;
        m.pci_bios(r);
        return r.ecx;
    }
    void write(std::uint8_t reg, std::uint32_t value) {
        machine::Regs r;
        r.eax = 0xB10D;
        r.ebx = std::uint32_t{at.bus} << 8 | at.devfn();
        r.ecx = value;
        r.edi = reg;
        m.pci_bios(r);
    }
    // What writing all ones reads back; the register is put back after.
    std::uint32_t size_mask(std::uint8_t reg) {
        const std::uint32_t old = read(reg);
        write(reg, 0xFFFFFFFF);
        // A BAR's address bits below its size stay zero, so a 64 KB memory BAR reads back
        // FFFF0000h, plus its flag bits.
        const std::uint32_t mask = read(reg);
        write(reg, old);
        return mask;
    }
};

std::string size_text(std::uint64_t size) {
    const char* units[] = {"bytes", "KB", "MB", "GB"};
    int u = 0;
    // Divides only while nothing is lost: 65536 becomes "64 KB", but 1536 stays "1536 bytes".
    while (u < 3 && size >= 1024 && size % 1024 == 0) {
        size /= 1024;
        ++u;
    }
    return std::to_string(size) + " " + units[u];
}

// An address as the listing shows it: "000E0000h".
std::string hex(std::uint32_t v, int digits) { return posix::hex_text(v, digits) + "h"; }

void show_bars(Config& c, std::ostream& out) {
    for (unsigned i = 0; i < 6; ++i) {
        const auto reg = static_cast<std::uint8_t>(0x10 + 4 * i);
        const std::uint32_t value = c.read(reg);
        const std::uint32_t mask = c.size_mask(reg);
        // Not even a flag bit stuck, so there is no BAR in this register.
        if (mask == 0) continue;
        const bool io = (mask & 1u) != 0;
        // The low two bits of an I/O BAR and the low four of a memory BAR are flags, not address.
        // An I/O BAR may leave its upper 16 bits at zero, so they are filled in before the size is
        // taken: 0000FFC1h becomes FFFFFFC0h, which is 64 bytes.
        const std::uint32_t address_mask = io ? (mask & ~3u) | 0xFFFF0000u : mask & ~0xFu;
        const std::uint64_t size = (~std::uint64_t{address_mask} + 1) & 0xFFFFFFFFu;
        out << "    BAR" << i << "  " << (io ? "I/O   " : "memory") << "  " << size_text(size);
        if (!io) {
            const unsigned type = (mask >> 1) & 3u;
            out << (type == 1 ? ", below 1 MB" : type == 2 ? ", 64-bit" : "") << ((mask & 8u) ? ", prefetchable" : "");
        }
        // Uses the value read before sizing, with the flags cut off; an address of zero is shown
        // as not assigned.
        const std::uint32_t address = value & (io ? ~3u : ~0xFu);
        out << "  at " << (address != 0 ? hex(address, io ? 4 : 8) : std::string("(not assigned)")) << "\n";
        if (!io && ((mask >> 1) & 3u) == 2) ++i;  // the upper half of a 64-bit BAR
    }
    // The expansion ROM's register has its enable bit in bit 0 and its address from bit 11 up,
    // hence the mask FFFFF800h: FFFF0001h read back means 64 KB.
    const std::uint32_t rom = c.size_mask(0x30);
    if (rom != 0) {
        const std::uint64_t size = (~std::uint64_t{rom & 0xFFFFF800u} + 1) & 0xFFFFFFFFu;
        out << "    ROM   memory  " << size_text(size) << "  at " << hex(c.read(0x30) & 0xFFFFF800u, 8) << "\n";
    }
}

// True when the two bytes at offset 40h are both FFh, and also when they cannot be read because
// the file is absent or shorter than 42h bytes.
bool blank_image(const std::filesystem::path& nvram) {
    std::ifstream in(nvram, std::ios::binary);
    char id[2] = {};
    in.seekg(0x40);
    return !in.read(id, 2) || (static_cast<unsigned char>(id[0]) == 0xFF && static_cast<unsigned char>(id[1]) == 0xFF);
}

}  // namespace

// Works from two sources: the description gives the memory, the faults and the nvRAM parts, while
// the opened machine answers the configuration reads.
int show_machine(const std::filesystem::path& description, std::ostream& out, std::ostream& err) {
    const auto d = read_description(description);
    if (!d) {
        report(err, d.error());
        return 1;
    }
    auto opened = open_sim_machine(description);
    if (!opened) {
        report(err, opened.error());
        return 1;
    }
    const std::unique_ptr<machine::Machine> m = std::move(opened).value();
    const BiosDescription& b = d->bios;
    out << "Machine " << description.string() << "\n";
    if (!b.present) {
        out << "PCI BIOS: none\n";
    } else {
        char line[120];
        std::snprintf(line, sizeof line, "PCI BIOS: mechanism byte %02Xh, interface level %02X.%02X, last bus %u",
                      b.hardware_mechanism, b.level_major, b.level_minor, b.last_bus);
        out << line;
        for (const BiosFault& f : bios_faults) {
            // A fault's flag may mean the fault when true or when false, so it is compared with
            // `on` rather than tested.
            if (f.listed && b.*(f.flag) == f.on) out << ", fault " << f.name;
        }
        out << "\n";
    }
    out << "Free memory " << d->free_memory << " bytes, bus-master buffer at " << hex(d->dma_buffer, 5) << "\n";

    // A null board marks a generic device. The pointers lead into d->boards, which must not change
    // while this list is in use.
    std::vector<std::pair<PciLocation, const BoardDescription*>> devices;
    for (const GenericDescription& g : d->generic) devices.emplace_back(g.location, nullptr);
    for (const BoardDescription& board : d->boards) devices.emplace_back(board.location, &board);
    std::sort(devices.begin(), devices.end(), [](const auto& x, const auto& y) {
        return std::tuple(x.first.bus, x.first.devfn()) < std::tuple(y.first.bus, y.first.devfn());
    });
    for (const auto& [at, board] : devices) {
        Config c{*m, at};
        const std::uint32_t ids = c.read(0x00);
        // The low byte of register 08h is the revision; the shift leaves the class, subclass and
        // interface bytes.
        const std::uint32_t class_code = c.read(0x08) >> 8;
        char line[120];
        std::snprintf(line, sizeof line, "%02X:%02X.%u  %04X:%04X  class %02X/%02X/%02X  %s", at.bus, at.slot,
                      at.function, ids & 0xFFFFu, ids >> 16, class_code >> 16, (class_code >> 8) & 0xFFu,
                      class_code & 0xFFu, board != nullptr ? "T720x board" : "generic");
        out << line << "\n";
        show_bars(c, out);
        if (board != nullptr) {
            out << "    nvRAM " << board->part;
            if (board->part != "none") {
                const auto path = nvram_path(description, *board);
                out << " in " << path.string() << (blank_image(path) ? " (blank: chip defaults)" : "");
            }
            out << "\n";
            if (board->addon_ports) out << "    add-on side at 300h-33Fh, 718h, 71Ch\n";
            const std::string faults = board_faults_text(board->faults);
            if (!faults.empty()) out << "    faults: " << faults << "\n";
        }
    }
    return 0;
}

}  // namespace t720x_sim
