#pragma once
// The configuration register screen: the first 64 bytes of the chip's PCI
// configuration space as 21 named registers, each read and written with its
// own width through the PCI BIOS.
#include <cstdint>
#include <string_view>

#include "diag/register_keys.h"
#include "diag/screen_text.h"

namespace diag {

enum class ConfigWidth { byte, word, dword, class_code };

struct ConfigRegister {
    ScreenCell label;  // the cursor stands on its first character
    std::string_view text;
    std::uint8_t offset;
    ConfigWidth width;
};

// Left column at column 2 (values at 11), right column at 30 (values at 42).
extern const ConfigRegister config_registers[21];

// Reads or writes the register whose label the cursor stands on, at its
// value field; the cursor stays where it was.
void access_config_register(Access access);

// Returns on Esc; "q" ends the program.
void config_register_screen();

}  // namespace diag
