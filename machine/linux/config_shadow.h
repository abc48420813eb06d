#pragma once
// The configuration writes to a function that must not be written (one a
// kernel driver owns, a bridge), kept here instead of reaching it. Later
// reads of the bytes written return them; the rest still comes from the
// device. Its read-only registers stay as the device has them, and a base
// address register keeps only the address bits its size leaves, so the
// all-ones sizing write reads back the true size mask: the size comes from
// the kernel's resource table, since the device itself is never asked.
#include <array>
#include <bitset>
#include <cstdint>

#include "machine/linux/kernel_view.h"

namespace machine::linux_hw {

// The first 64 bytes of a configuration space: the standard header.
using ConfigHeader = std::array<std::uint8_t, 64>;

class ConfigShadow {
public:
    // `header` as the device holds it when the first write comes.
    ConfigShadow(const ConfigHeader& header, const ResourceTable& resources);

    void write(std::uint8_t reg, unsigned width, std::uint32_t value);
    // `live` is what the device gives for the same register; the bytes
    // written so far replace its bytes.
    std::uint32_t overlay(std::uint8_t reg, unsigned width, std::uint32_t live) const;

private:
    // What a base address register keeps of a write.
    struct AddressRule {
        bool present = false;
        std::uint32_t writable = 0;  // bits that take what is written
        std::uint32_t fixed = 0;     // the value of every other bit
        std::uint32_t now = 0;
    };
    static bool read_only(std::uint8_t header_type, unsigned reg);

    std::uint8_t header_type_;
    std::array<AddressRule, 16> rules_{};  // by dword register number, header only
    std::array<std::uint8_t, 256> bytes_{};
    std::bitset<256> written_;
};

}  // namespace machine::linux_hw
