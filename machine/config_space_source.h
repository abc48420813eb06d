#pragma once
// What the PCI BIOS emulation needs of a machine's PCI buses: which
// functions there are, the last bus, and configuration reads and writes.
// The simulated PC hands over its bus, the real machine its configuration
// access, so that both answer the BIOS functions alike.
#include <compare>
#include <cstdint>
#include <vector>

namespace machine {

// A PCI function the way the BIOS names it: the bus, and the device number
// in bits 7-3 of `devfn` with the function number in bits 2-0. Addresses
// order by bus, then device and function, the order the BIOS searches in.
struct PciAddress {
    std::uint8_t bus = 0;
    std::uint8_t devfn = 0;

    std::uint8_t device() const { return static_cast<std::uint8_t>(devfn >> 3); }
    std::uint8_t function() const { return static_cast<std::uint8_t>(devfn & 7u); }
    friend bool operator==(const PciAddress&, const PciAddress&) = default;
    friend auto operator<=>(const PciAddress&, const PciAddress&) = default;
};

class ConfigSpaceSource {
public:
    virtual ~ConfigSpaceSource() = default;

    // The functions the BIOS's searches may report, in bus, device,
    // function order. A function left out still answers reads and writes.
    virtual std::vector<PciAddress> functions() const = 0;

    // The number of the last PCI bus: what the installation check reports,
    // and where the searches stop.
    virtual std::uint8_t last_bus() const = 0;

    // `width` is 1, 2 or 4 at a register aligned to it; a read's value is
    // in its low `width` bytes, and only those count. A place where no
    // function answers reads all ones and ignores writes.
    virtual std::uint32_t read(PciAddress at, std::uint8_t reg, unsigned width) = 0;
    virtual void write(PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) = 0;
};

}  // namespace machine
