#pragma once
// One function on the simulated PCI bus: its configuration space and what
// it answers on I/O ports and memory addresses.
#include <cstdint>
#include <vector>

#include "machine/sim/bus/config_space.h"
#include "machine/sim/description.h"

namespace machine::sim {

class PciFunction {
public:
    PciFunction(const PciLocation& location, bool hidden_from_search)
        : location_(location), hidden_from_search_(hidden_from_search) {}
    virtual ~PciFunction() = default;

    const PciLocation& location() const { return location_; }
    // The BIOS's searches pass over a hidden function; configuration
    // cycles still reach it.
    bool hidden_from_search() const { return hidden_from_search_; }

    ConfigSpace& config() { return config_; }
    const ConfigSpace& config() const { return config_; }

    virtual std::uint32_t config_read(std::uint8_t reg, unsigned width) { return config_.read(reg, width); }
    virtual void config_write(std::uint8_t reg, unsigned width, std::uint32_t value) {
        config_.write(reg, width, value);
    }

    // A port access of `width` bytes; false when the function does not
    // decode `port`.
    virtual bool io_read(std::uint16_t port, unsigned width, std::uint32_t& value) = 0;
    virtual bool io_write(std::uint16_t port, unsigned width, std::uint32_t value) = 0;
    // A byte of memory; false when the function does not decode `address`.
    virtual bool memory_read(std::uint32_t address, std::uint8_t& value) = 0;
    virtual bool memory_write(std::uint32_t address, std::uint8_t value) = 0;

    // The blocks of ports and of memory addresses the function answers now,
    // as the bus's map takes them: every one it answers is in a block (a
    // block may hold some it does not). They change only with its BARs and
    // its command register, or not at all.
    virtual void decoded_ports(std::vector<DecodedRange>& out) const = 0;
    virtual void decoded_memory(std::vector<DecodedRange>& out) const = 0;

protected:
    ConfigSpace config_;

private:
    PciLocation location_;
    bool hidden_from_search_;
};

}  // namespace machine::sim
