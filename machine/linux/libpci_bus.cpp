#include "machine/linux/libpci_bus.h"

extern "C" {
#include <pci/pci.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "posix/file_descriptor.h"

namespace machine::linux_hw {

namespace {

// libpci is loaded the first time a bus is opened, not with the program:
// only the Linux machine needs it, and loading it with libz and libudev
// behind it costs every start of every program about half a millisecond,
// a good part of what a short t720x command takes. The functions are
// taken by the names and versions the header declares them with.
struct Libpci {
    decltype(&::pci_alloc) alloc;
    decltype(&::pci_init) init;
    decltype(&::pci_cleanup) cleanup;
    decltype(&::pci_scan_bus) scan_bus;
    decltype(&::pci_set_param) set_param;
    decltype(&::pci_read_byte) read_byte;
    decltype(&::pci_read_word) read_word;
    decltype(&::pci_read_long) read_long;
    decltype(&::pci_write_byte) write_byte;
    decltype(&::pci_write_word) write_word;
    decltype(&::pci_write_long) write_long;
};

posix::Result<Libpci> load_libpci() {
    void* library = ::dlopen(T720X_LIBPCI_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return posix::failure(std::string("cannot load libpci: ") + ::dlerror());
    std::string missing;
    const auto take = [&]<typename Function>(Function& function, const char* name) {
        function = reinterpret_cast<Function>(::dlsym(library, name));
        if (function == nullptr && missing.empty()) missing = name;
    };
    Libpci pci{};
    take(pci.alloc, "pci_alloc");
    take(pci.init, "pci_init");
    take(pci.cleanup, "pci_cleanup");
    take(pci.scan_bus, "pci_scan_bus");
    take(pci.set_param, "pci_set_param");
    take(pci.read_byte, "pci_read_byte");
    take(pci.read_word, "pci_read_word");
    take(pci.read_long, "pci_read_long");
    take(pci.write_byte, "pci_write_byte");
    take(pci.write_word, "pci_write_word");
    take(pci.write_long, "pci_write_long");
    // Kept loaded for the rest of the run: the buses opened hold its data.
    if (!missing.empty()) return posix::failure(std::string(T720X_LIBPCI_SONAME) + " has no " + missing);
    return pci;
}

// Loaded once; a failure to load is kept too, and told at every open.
const posix::Result<Libpci>& libpci() {
    static const posix::Result<Libpci> loaded = load_libpci();
    return loaded;
}

const Libpci& loaded_libpci() { return *libpci(); }

// libpci ends the program on an error unless its handler does not return:
// this one throws, so that a tree or a dump it cannot read becomes a message.
class LibpciError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string format(const char* text, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, text, args);
    return buffer;
}

// The GNU form: libpci wants its error handler of a no-return type.
__attribute__((noreturn)) void on_error(char* text, ...) {
    va_list args;
    va_start(args, text);
    std::string message = format(text, args);
    va_end(args);
    throw LibpciError(message);
}

// Warnings come from reads and writes while a screen is up: they would
// scribble over it. A failed read gives all ones, which is what the programs
// see of an absent register anyway.
void on_warning(char*, ...) {}

}  // namespace

posix::Result<std::unique_ptr<LibpciBus>> LibpciBus::open_sysfs(const std::filesystem::path& sysfs_root) {
    return open(PCI_ACCESS_SYS_BUS_PCI, "sysfs.path", (sysfs_root / "bus" / "pci").string());
}

posix::Result<std::unique_ptr<LibpciBus>> LibpciBus::open_dump(const std::filesystem::path& file) {
    // libpci reads a file it cannot open as an empty dump, would wait for
    // ever on a FIFO, and takes a directory or a device for an empty one.
    // So the file is opened here first, without waiting (O_NONBLOCK), and
    // must be a regular file; libpci then reads that very file through the
    // descriptor, so nothing put under the name meanwhile reaches it.
    auto opened = posix::open_file(file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) return posix::failure(opened.error());
    struct stat st {};
    if (::fstat(opened->get(), &st) != 0) return posix::failure(posix::system_message(file, errno));
    if (!S_ISREG(st.st_mode)) {
        return posix::failure(posix::not_a_regular_file_message(file, st.st_mode, "an lspci -x dump"));
    }
    const std::string through = "/proc/self/fd/" + std::to_string(opened->get());
    struct stat seen {};
    const bool same = ::stat(through.c_str(), &seen) == 0 && seen.st_dev == st.st_dev && seen.st_ino == st.st_ino;
    return open(PCI_ACCESS_DUMP, "dump.name", same ? through : file.string());
}

posix::Result<std::unique_ptr<LibpciBus>> LibpciBus::open(unsigned method, const char* parameter,
                                                          const std::string& value) {
    const auto& pci = libpci();
    if (!pci) return posix::failure(pci.error());
    pci_access* access = pci->alloc();
    if (access == nullptr) return posix::failure("libpci: no memory");
    std::unique_ptr<LibpciBus> bus(new LibpciBus(access));
    access->error = on_error;
    access->warning = on_warning;
    access->debug = on_warning;
    access->method = method;
    try {
        std::string copy = value;
        if (pci->set_param(access, const_cast<char*>(parameter), copy.data()) != 0) {
            return posix::failure(std::string("libpci has no parameter ") + parameter);
        }
        pci->init(access);
        pci->scan_bus(access);
    } catch (const LibpciError& e) {
        // libpci stops where it would have ended the program, with what it
        // built so far linked in, so the cleanup can take that apart.
        return posix::failure(e.what());
    }
    for (pci_dev* d = access->devices; d != nullptr; d = d->next) {
        if (d->domain != 0) {
            bus->other_domains_.push_back(static_cast<std::uint32_t>(d->domain));
            continue;
        }
        bus->functions_.push_back(
            {{static_cast<std::uint8_t>(d->bus), static_cast<std::uint8_t>(d->dev << 3 | d->func)}, d});
    }
    std::sort(bus->functions_.begin(), bus->functions_.end(),
              [](const Function& a, const Function& b) { return a.at < b.at; });
    std::sort(bus->other_domains_.begin(), bus->other_domains_.end());
    bus->other_domains_.erase(std::unique(bus->other_domains_.begin(), bus->other_domains_.end()),
                              bus->other_domains_.end());
    return bus;
}

LibpciBus::~LibpciBus() { loaded_libpci().cleanup(access_); }

const LibpciBus::Function* LibpciBus::find(PciAddress at) const {
    const auto found = std::lower_bound(functions_.begin(), functions_.end(), at,
                                        [](const Function& f, PciAddress a) { return f.at < a; });
    return found != functions_.end() && found->at == at ? &*found : nullptr;
}

std::uint32_t LibpciBus::read(const Function& f, std::uint8_t reg, unsigned width) const {
    const Libpci& pci = loaded_libpci();
    switch (width) {
    case 1: return pci.read_byte(f.device, reg);
    case 2: return pci.read_word(f.device, reg);
    default: return pci.read_long(f.device, reg);
    }
}

bool LibpciBus::write(const Function& f, std::uint8_t reg, unsigned width, std::uint32_t value) {
    const Libpci& pci = loaded_libpci();
    switch (width) {
    case 1: return pci.write_byte(f.device, reg, static_cast<std::uint8_t>(value)) != 0;
    case 2: return pci.write_word(f.device, reg, static_cast<std::uint16_t>(value)) != 0;
    default: return pci.write_long(f.device, reg, value) != 0;
    }
}

}  // namespace machine::linux_hw
