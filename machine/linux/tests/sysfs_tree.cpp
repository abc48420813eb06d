/*
 * Lays out ordinary files under a test's folder so that the live machine can be opened on them in
 * place of the real PC. The constructor writes the rights, the port claims and the memory file;
 * add or copy_functions_of then puts in the PCI functions, and bind links their drivers. SysfsTree
 * keeps only three paths, so the files themselves are the shared state and can be changed while a
 * machine is open. open passes the paths on with a RecordingPorts, and file and snapshot read back
 * what the machine did. snapshot relies on write_text giving each file the same old date.
 */
#include "machine/linux/tests/sysfs_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "posix/hex_text.h"

namespace machine::linux_hw::testing {

namespace fs = std::filesystem;

namespace {

// Files of the tree are dated to this moment, long past.
constexpr std::time_t long_ago = 1'000'000'000;

void write_text(const fs::path& path, const std::string& text) {
    {
        // The inner block closes the stream before the file is dated; data flushed afterwards
        // would set the time to now.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    const timespec times[2] = {{long_ago, 0}, {long_ago, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot date " + path.string());
}

// As the kernel writes its numbers: "0x8086".
std::string hex(std::uint64_t value, int digits) {
    return "0x" + posix::hex_text(value, digits, posix::HexCase::lower);
}

// Low byte first, as configuration space is laid out: bytes 86 80 37 12 give 8086h at 0 and 1237h
// at 2 with width 2. At most four bytes fit the result.
std::uint32_t bytes_at(const ConfigBytes& c, unsigned reg, unsigned width) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= std::uint32_t{c[reg + i]} << (8 * i);
    return v;
}

constexpr std::uint64_t root_capabilities = 0x000001ffffffffffULL;

// What a PC's kernel claims below the PCI ranges.
constexpr const char* usual_ioports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0020-0021 : pic1\n"
    "  0040-0043 : timer0\n"
    "  0060-0060 : keyboard\n"
    "  0070-0077 : rtc0\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n";

}  // namespace

// Also sets the command and status words and revision 1. The class code shares its dword with the
// revision: 060000h is stored as 06000001h. Base registers stay zero until put32 fills them.
ConfigBytes config_space(std::uint16_t vendor, std::uint16_t device, std::uint32_t class_code, std::uint8_t header_type) {
    ConfigBytes c{};
    put32(c, 0x00, std::uint32_t{device} << 16 | vendor);
    put32(c, 0x04, 0x00100007);  // decoding and bus mastering on, a capability list
    put32(c, 0x08, class_code << 8 | 0x01);
    c[0x0E] = header_type;
    return c;
}

// The inverse of bytes_at: 0000E001h is stored as 01 E0 00 00. `reg` may be at most FCh, or the
// last bytes fall outside the array.
void put32(ConfigBytes& config, std::uint8_t reg, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) config[reg + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

SysfsTree::SysfsTree(const fs::path& folder)
    : sysfs_(folder / "sys"), proc_(folder / "proc"), dev_mem_(folder / "mem") {
    fs::create_directories(devices());
    fs::create_directories(sysfs_ / "bus" / "pci" / "drivers");
    fs::create_directories(proc_ / "self");
    set_capabilities(root_capabilities);
    set_ioports(usual_ioports);
    // The first megabyte of physical memory, each byte its address's low
    // byte, so that a read shows where it came from.
    std::string memory(0x100000, '\0');
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(i);
    write_text(dev_mem_, memory);
}

// The ID files are derived from the configuration bytes, so the two views of a function agree. The
// folder is made first because write_text and bind need it.
void SysfsTree::add(const TreeFunction& f) {
    const fs::path folder = devices() / f.name;
    fs::create_directories(folder);
    write_text(folder / "config", std::string(reinterpret_cast<const char*>(f.config.data()), f.config.size()));
    write_text(folder / "vendor", hex(bytes_at(f.config, 0, 2), 4) + "\n");
    write_text(folder / "device", hex(bytes_at(f.config, 2, 2), 4) + "\n");
    // The shift drops the revision byte: 02000001h becomes "0x020000".
    write_text(folder / "class", hex(bytes_at(f.config, 8, 4) >> 8, 6) + "\n");
    write_text(folder / "revision", hex(f.config[8], 2) + "\n");
    write_text(folder / "subsystem_vendor", hex(bytes_at(f.config, 0x2C, 2), 4) + "\n");
    write_text(folder / "subsystem_device", hex(bytes_at(f.config, 0x2E, 2), 4) + "\n");
    write_text(folder / "irq", "0\n");
    std::string lines;
    // Empty entries get a line too, because a line's position is what ties it to its base
    // register.
    for (const KernelResource& r : f.resources) {
        lines += hex(r.start, 16) + " " + hex(r.end, 16) + " " + hex(r.flags, 16) + "\n";
    }
    write_text(folder / "resource", lines);
    for (std::size_t bar = 0; bar < 6; ++bar) {
        const KernelResource& r = f.resources[bar];
        // Only I/O ranges get a file. The board's E000h-E03Fh makes 64 zero bytes, which is how
        // far an access can go.
        if (r.io() && r.size() != 0) write_text(folder / ("resource" + std::to_string(bar)), std::string(r.size(), '\0'));
    }
    if (!f.driver.empty()) bind(f.name, f.driver);
    if ((bytes_at(f.config, 8, 4) >> 24) == 0x03) write_text(folder / "boot_vga", f.boot_vga ? "1\n" : "0\n");
}

std::size_t SysfsTree::copy_functions_of(const fs::path& live) {
    std::size_t copied = 0;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries, and the count
    // returned is 0.
    for (const auto& entry : fs::directory_iterator(live, ec)) {
        const std::string name = entry.path().filename();
        const fs::path folder = devices() / name;
        fs::create_directories(folder);
        for (const char* file : {"config", "resource", "vendor", "device", "class", "revision", "subsystem_vendor",
                                 "subsystem_device", "irq", "boot_vga"}) {
            std::ifstream in(entry.path() / file, std::ios::binary);
            // Not every function has every file; boot_vga, for one, belongs to displays.
            if (!in) continue;
            std::ostringstream bytes;
            bytes << in.rdbuf();
            write_text(folder / file, bytes.str());
        }
        // Sizes come from the copied table. If it does not parse, the function is kept but gets no
        // resource files.
        const auto table = parse_resource_table(this->file(name, "resource"));
        for (std::size_t bar = 0; table && bar < 6; ++bar) {
            const KernelResource& r = (*table)[bar];
            if (r.io() && r.size() != 0 && fs::exists(entry.path() / ("resource" + std::to_string(bar)))) {
                write_text(folder / ("resource" + std::to_string(bar)), std::string(r.size(), '\0'));
            }
        }
        std::error_code no_driver;
        const fs::path driver = fs::read_symlink(entry.path() / "driver", no_driver);
        // Only the last part of the link's target is kept: it is the driver's name.
        if (!no_driver) bind(name, driver.filename());
        ++copied;
    }
    return copied;
}

// The function's folder must exist, and a second bind of the same function throws because the link
// is already there.
void SysfsTree::bind(const std::string& name, const std::string& driver) {
    // As in sysfs: a link into the bus's drivers, which a copy leaves
    // dangling.
    fs::create_symlink("../../../bus/pci/drivers/" + driver, devices() / name / "driver");
}

// Replaces the whole status file. CapInh is empty and CapBnd full whatever is asked, so a reader
// that took the wrong line would get the wrong rights.
void SysfsTree::set_capabilities(std::uint64_t effective) {
    char line[64];
    std::snprintf(line, sizeof line, "CapEff:\t%016llx\n", static_cast<unsigned long long>(effective));
    write_text(proc_ / "self" / "status", std::string("Name:\ttest\nCapInh:\t0000000000000000\n") + line +
                                              "CapBnd:\t000001ffffffffff\n");
}

void SysfsTree::set_lockdown(const std::string& text) {
    fs::create_directories(sysfs_ / "kernel" / "security");
    write_text(sysfs_ / "kernel" / "security" / "lockdown", text);
}

// Replaces the table: none of the usual claims remain unless the text repeats them.
void SysfsTree::set_ioports(const std::string& text) { write_text(proc_ / "ioports", text); }

// A file that cannot be opened gives an empty string, not an error.
std::string SysfsTree::file(const std::string& name, const std::string& file) const {
    std::ifstream in(devices() / name / file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

SysfsTree::Snapshot SysfsTree::snapshot(const std::string& name) const {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(name.empty() ? devices() : devices() / name)) {
        // Skips folders and the dangling driver link, so bind alone does not change a snapshot.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        // Nanoseconds in one number: the tree's date comes to 10^18, well within 64 bits.
        files[entry.path().string()] = {bytes.str(), std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    return files;
}

LiveOptions SysfsTree::options(std::unique_ptr<FixedPorts> fixed_ports) const {
    LiveOptions o;
    o.sysfs_root = sysfs_;
    o.proc_root = proc_;
    o.dev_mem = dev_mem_;
    o.fixed_ports = std::move(fixed_ports);
    return o;
}

// Each call makes its own RecordingPorts, but they append to the one log given. Only a pointer to
// `notes` is passed on, so the stream must outlive its use by the machine.
posix::Result<std::unique_ptr<Machine>> SysfsTree::open(std::shared_ptr<std::vector<PortAccess>> ports,
                                                         std::ostream& notes,
                                                         PhysicalAddressOf physical_address) const {
    LiveOptions o = options(std::make_unique<RecordingPorts>(std::move(ports)));
    o.notes = &notes;
    o.physical_address = std::move(physical_address);
    return open_live_machine(std::move(o));
}

void add_usual_pc(SysfsTree& tree) {
    tree.add({"0000:00:00.0", config_space(0x8086, 0x1237, 0x060000), {}, "", false});

    TreeFunction vga{"0000:00:01.0", config_space(0x1234, 0x1111, 0x030000), {}, "", true};
    put32(vga.config, 0x10, 0xFD000008);
    // The range and the register have to tell the same story: 2000h marks it prefetchable, as bit
    // 3 does in FD000008h.
    vga.resources[0] = {0xFD000000, 0xFDFFFFFF, memory_flags | 0x2000};
    vga.resources[expansion_rom_resource] = {0xC0000, 0xC7FFF, rom_flags};
    tree.add(vga);

    TreeFunction nic{"0000:00:02.0", config_space(0x8086, 0x10D3, 0x020000), {}, "e1000e", false};
    // A 64-bit base register takes two slots: 00100004h and 00000040h together give 40_0010_0000h.
    // That is why resources[1] stays empty and the ports are number 2.
    put32(nic.config, 0x10, 0x00100004);
    put32(nic.config, 0x14, 0x00000040);
    put32(nic.config, 0x18, 0x0000C001);
    put32(nic.config, 0x1C, 0x000C8000);
    nic.resources[0] = {0x4000100000, 0x400011FFFF, memory64_flags};
    nic.resources[2] = {0xC000, 0xC01F, io_flags};
    nic.resources[3] = {0xC8000, 0xC8FFF, memory_flags};
    tree.add(nic);

    TreeFunction board{"0000:00:05.0", config_space(0x4B4C, 0x7200, 0xFF0000), {}, "", false};
    put32(board.config, 0x10, 0x0000E001);
    put32(board.config, 0x14, 0x000D0000);
    board.resources[0] = {0xE000, 0xE03F, io_flags};
    board.resources[1] = {0xD0000, 0xD0FFF, memory_flags};
    tree.add(board);

    TreeFunction bridge{"0000:00:1e.0", config_space(0x8086, 0x244E, 0x060400, 0x01), {}, "pcieport", false};
    put32(bridge.config, 0x18, 0x00010100);  // buses 0, 1, 1
    tree.add(bridge);

    tree.add({"0000:01:00.0", config_space(0x8086, 0x293E, 0x040300), {}, "snd_hda_intel", false});
}

// A read is logged with value 0, and the answer is returned whole whatever the width; cutting it
// down is left to the caller.
std::uint32_t RecordingPorts::in(std::uint16_t port, unsigned width) {
    log_->push_back({false, port, width, 0});
    return answer_;
}

void RecordingPorts::out(std::uint16_t port, unsigned width, std::uint32_t value) {
    log_->push_back({true, port, width, value});
}

}  // namespace machine::linux_hw::testing
