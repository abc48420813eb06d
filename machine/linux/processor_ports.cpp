/*
 * Runs port accesses on the processor itself once the kernel allows them. Both in and out call
 * grant first, since a port instruction without permission faults and would by default end the
 * process; grant remembers each window's permission in granted_, in the order of
 * fixed_port_windows.
 */
#include "machine/linux/processor_ports.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define T720X_HAS_PORT_INSTRUCTIONS 1
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/machine.h"

namespace machine::linux_hw {

void ProcessorPorts::grant(std::uint16_t port, unsigned width) {
#ifndef T720X_HAS_PORT_INSTRUCTIONS
    throw AccessRefused("T720X_MACHINE=linux: this processor has no I/O ports for the add-on side");
#endif
    for (std::size_t i = 0; i < fixed_port_windows.size(); ++i) {
        const PortWindow& w = fixed_port_windows[i];
        // The whole access must fit: 4 bytes at 33Eh end at 341h, past 33Fh, and fall through to
        // the refusal below.
        if (port < w.first || port + width - 1u > w.last) continue;
        if (granted_[i]) return;
        // ioperm takes a count, not a last port: 300h to 33Fh is 40h ports. The flag is set only
        // after success, so a refused window is asked for again next time.
        if (::ioperm(w.first, w.last - w.first + 1u, 1) != 0) {
            // errno is kept at once, as the calls that build the message may change it.
            const int error = errno;
            char range[32];
            std::snprintf(range, sizeof range, "%03Xh-%03Xh", w.first, w.last);
            throw AccessRefused(std::string("T720X_MACHINE=linux: the kernel refuses the ports ") + range +
                                " (ioperm: " + std::strerror(error) +
                                "); they need root with CAP_SYS_RAWIO on a kernel that is not locked down");
        }
        granted_[i] = true;
        return;
    }
    throw AccessRefused("T720X_MACHINE=linux: port " + std::to_string(port) + " is not one of the add-on side's");
}

std::uint32_t ProcessorPorts::in(std::uint16_t port, unsigned width) {
    grant(port, width);
#ifdef T720X_HAS_PORT_INSTRUCTIONS
    switch (width) {
    case 1: return ::inb(port);
    case 2: return ::inw(port);
    default: return ::inl(port);
    }
#else
    return 0xFFFFFFFFu;
#endif
}

void ProcessorPorts::out(std::uint16_t port, unsigned width, std::uint32_t value) {
    grant(port, width);
#ifdef T720X_HAS_PORT_INSTRUCTIONS
    switch (width) {
    case 1: ::outb(static_cast<unsigned char>(value), port); break;
    case 2: ::outw(static_cast<unsigned short>(value), port); break;
    default: ::outl(value, port); break;
    }
#else
    (void)value;
#endif
}

}  // namespace machine::linux_hw
