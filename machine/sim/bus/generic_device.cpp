/*
 * Builds a configuration space from a description, then answers port and memory accesses out of
 * byte arrays kept per BAR. Each access asks `config_` which BAR covers it, so the addresses in
 * force at that moment decide, and storage is made only when a BAR is first touched. The decoded
 * ranges handed to the bus come from the same BARs under the same size limit, and the two must
 * stay in step for accesses to arrive here.
 */
#include "machine/sim/bus/generic_device.h"

namespace machine::sim {

namespace {

// Only a BAR no larger than the first megabyte can lie in it; the storage
// behind a larger one is never made.
bool reachable_below_1mb(const Bar& bar) { return bar.size <= 0x100000; }

}  // namespace

GenericDevice::GenericDevice(const GenericDescription& d) : PciFunction(d.location, d.hidden_from_search) {
    ConfigSpace& c = config_;
    c.set_word(reg::vendor_id, d.vendor_id);
    c.set_word(reg::device_id, d.device_id);
    c.set_word(reg::command, 0, command_writable_bits);
    c.set_word(0x06, 0);
    c.set_byte(reg::revision, d.revision);
    c.set_byte(reg::prog_if, d.prog_if);
    c.set_byte(reg::subclass, d.subclass);
    c.set_byte(reg::base_class, d.base_class);
    c.set_byte(0x0C, 0, 0xFF);  // cache line size
    c.set_byte(0x0D, 0, 0xFF);  // latency timer
    c.set_byte(reg::header_type, d.header_type);
    c.set_byte(0x0F, d.bist);
    c.set_word(0x2C, d.subsystem_vendor_id);
    c.set_word(0x2E, d.subsystem_id);
    c.set_byte(reg::interrupt_line, 0xFF, 0xFF);
    c.set_byte(0x3D, d.interrupt_pin);
    c.set_byte(0x3E, d.min_grant);
    c.set_byte(0x3F, d.max_latency);
    // Runs ahead of the description's own count, because a 64-bit BAR takes two slots: one
    // followed by an I/O BAR fills slots 0 and 1, then 2. The description's BARs must fit the
    // slots there are.
    unsigned place = 0;
    for (const BarDescription& b : d.bars) {
        Bar& bar = c.bars[place++];
        bar.size = b.size;
        bar.below_1mb = b.below_1mb;
        bar.prefetchable = b.prefetchable;
        switch (b.type) {
        case BarDescription::Type::none: bar.type = BarType::none; break;
        case BarDescription::Type::io: bar.type = BarType::io; break;
        case BarDescription::Type::memory: bar.type = BarType::memory32; break;
        case BarDescription::Type::memory64:
            bar.type = BarType::memory64;
            c.bars[place++].type = BarType::memory64_high;
            break;
        }
    }
    // The ROM gets a type and size so that it can be assigned an address; the accesses below look
    // only at BARs 0 to 5.
    if (d.expansion_rom != 0) {
        c.rom.type = BarType::memory32;
        c.rom.size = d.expansion_rom;
    }
}

// Zero-fills the whole BAR's storage on first touch, by a read as well as a write. `offset` must
// be below the BAR's size.
std::uint8_t* GenericDevice::cell(unsigned bar, std::uint32_t offset) {
    auto& bytes = storage_[bar];
    if (bytes.empty()) bytes.assign(static_cast<std::size_t>(config_.bars[bar].size), 0);
    return &bytes[offset];
}

bool GenericDevice::io_read(std::uint16_t port, unsigned width, std::uint32_t& value) {
    for (unsigned i = 0; i < 6; ++i) {
        if (const auto offset = config_.io_offset(i, port)) {
            // Cleared first, since the bytes are ORed in; a port no BAR covers leaves `value`
            // alone.
            value = 0;
            for (unsigned k = 0; k < width; ++k) {
                // An access running past the end wraps to the start: four bytes at offset 2 of a
                // 4-byte BAR touch 2, 3, 0 and 1.
                const std::uint32_t at = (*offset + k) % static_cast<std::uint32_t>(config_.bars[i].size);
                value |= std::uint32_t{*cell(i, at)} << (8 * k);
            }
            return true;
        }
    }
    return false;
}

bool GenericDevice::io_write(std::uint16_t port, unsigned width, std::uint32_t value) {
    for (unsigned i = 0; i < 6; ++i) {
        if (const auto offset = config_.io_offset(i, port)) {
            for (unsigned k = 0; k < width; ++k) {
                const std::uint32_t at = (*offset + k) % static_cast<std::uint32_t>(config_.bars[i].size);
                *cell(i, at) = static_cast<std::uint8_t>(value >> (8 * k));
            }
            return true;
        }
    }
    return false;
}

void GenericDevice::decoded_ports(std::vector<DecodedRange>& out) const {
    for (unsigned i = 0; i < 6; ++i) {
        if (const auto range = config_.io_range(i)) out.push_back(*range);
    }
}

void GenericDevice::decoded_memory(std::vector<DecodedRange>& out) const {
    for (unsigned i = 0; i < 6; ++i) {
        if (!reachable_below_1mb(config_.bars[i])) continue;
        if (const auto range = config_.memory_range(i)) out.push_back(*range);
    }
}

bool GenericDevice::memory_read(std::uint32_t address, std::uint8_t& value) {
    for (unsigned i = 0; i < 6; ++i) {
        // Checked before cell() is reached, so that a huge BAR never gets storage.
        if (!reachable_below_1mb(config_.bars[i])) continue;
        if (const auto offset = config_.memory_offset(i, address)) {
            value = *cell(i, *offset);
            return true;
        }
    }
    return false;
}

bool GenericDevice::memory_write(std::uint32_t address, std::uint8_t value) {
    for (unsigned i = 0; i < 6; ++i) {
        if (!reachable_below_1mb(config_.bars[i])) continue;
        if (const auto offset = config_.memory_offset(i, address)) {
            *cell(i, *offset) = value;
            return true;
        }
    }
    return false;
}

}  // namespace machine::sim
