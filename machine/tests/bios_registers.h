#pragma once
// The registers of one PCI BIOS call as the tests load them: AH = B1h, AL
// the function, the rest as given.
#include <cstdint>

#include "machine/machine.h"

namespace machine::testing {

inline Regs bios_registers(std::uint8_t function, std::uint32_t ebx = 0, std::uint32_t ecx = 0,
                           std::uint32_t edx = 0, std::uint32_t esi = 0, std::uint32_t edi = 0) {
    Regs r;
    r.eax = 0xB100u | function;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    r.esi = esi;
    r.edi = edi;
    return r;
}

}  // namespace machine::testing
