/*
 * Holds the class tables of the device listing and looks up their texts. device_types sets which
 * base classes the walk searches and in what order, while the descriptions are found by base class
 * and sub-class together.
 */
#include "diag/core/device_classes.h"

namespace diag::core {

const DeviceType device_types[8] = {
    {0x00, "Pre 2.0 spec. device"}, {0x01, "Mass Storage Controller"}, {0x02, "Network Controller"},
    {0x03, "Display Controller"},   {0x04, "Multimedia Device"},       {0x05, "Memory Controller"},
    {0x06, "Bridge Device"},        {0xFF, "Does not fit class codes"},
};

namespace {

struct Description {
    std::uint8_t base_class;
    std::uint8_t sub_class;
    const char* text;
};

// Base class 00h has no rows because device_description answers for it before searching; FFh has
// none either, so its description is empty.
constexpr Description descriptions[] = {
    {0x01, 0x00, "SCSI Controller"},
    {0x01, 0x01, "IDE Controller"},
    {0x01, 0x02, "Floppy disk Controller"},
    {0x01, 0x03, "IPI Controller"},
    {0x01, 0x80, "Other mass storage Controller"},
    {0x02, 0x00, "Ethernet Controller"},
    {0x02, 0x01, "Token ring Controller"},
    {0x02, 0x02, "FDDI Controller"},
    {0x02, 0x80, "Other network Controller"},
    {0x03, 0x00, "VGA-compatible Controller"},
    {0x03, 0x01, "XGA Controller"},
    {0x03, 0x80, "Other display Controller"},
    {0x04, 0x00, "Video device"},
    {0x04, 0x01, "Audio device"},
    {0x04, 0x80, "Other multimedia device"},
    {0x05, 0x00, "RAM memory controller"},
    {0x05, 0x01, "Flash memory controller"},
    {0x05, 0x80, "Other memory controller"},
    {0x06, 0x00, "Host/PCI bridge"},
    {0x06, 0x01, "PCI/IS bridge"},
    {0x06, 0x02, "PCI/EIS bridge"},
    {0x06, 0x03, "PCI/Micro Channel bridge"},
    {0x06, 0x04, "PCI/PCI bridge"},
    {0x06, 0x05, "PCI/PCMCIA bridge"},
    {0x06, 0x80, "Other bridge type"},
};

// Indexed by the MemoryType value, so the order must follow that enum: a base address ending in Ch
// has type bits 10b, index 2, the 64-bit text.
constexpr const char* memory_types[4] = {"Locate anywhere (32)", "Below 1 MB", "Locate anywhere (64)", "RESERVED"};

}  // namespace

const char* device_description(std::uint8_t base_class, std::uint8_t sub_class) {
    // Every sub-class of base class 00h other than 00h gets the VGA text.
    if (base_class == 0x00) return sub_class == 0x00 ? "All devices other than VGA" : "VGA-compatible device";
    for (const Description& d : descriptions) {
        if (d.base_class == base_class && d.sub_class == sub_class) return d.text;
    }
    return "";
}

const char* memory_type_text(MemoryType type) { return memory_types[static_cast<int>(type) & 3]; }

}  // namespace diag::core
