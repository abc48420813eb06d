/*
 * Keeps the table of nvRAM parts and builds a simulated part from one of its rows. A caller looks
 * a row up by name, opens a file of that row's size and passes both to make_nvram_part, which
 * picks the class by kind.
 */
#include "machine/sim/nvram/nvram_part.h"

#include "machine/sim/nvram/nvram_eeprom.h"
#include "machine/sim/nvram/nvram_flash.h"

namespace machine::sim {

const std::vector<NvramPartInfo>& nvram_parts() {
    static const std::vector<NvramPartInfo> parts = {
        {"24C01", NvramKind::serial_eeprom, 128, 1},
        {"24C02", NvramKind::serial_eeprom, 256, 1},
        {"24C04", NvramKind::serial_eeprom, 512, 1},
        {"24C08", NvramKind::serial_eeprom, 1024, 1},
        {"24C16", NvramKind::serial_eeprom, 2048, 1},
        {"AT29C256", NvramKind::page_flash, 32768, 64},
        {"AT29C512", NvramKind::page_flash, 65536, 128},
    };
    return parts;
}

const NvramPartInfo* find_nvram_part(const std::string& name) {
    for (const NvramPartInfo& p : nvram_parts()) {
        // The whole name must match, case included; the std::string operand makes this compare
        // text, not pointers.
        if (name == p.name) return &p;
    }
    return nullptr;
}

std::unique_ptr<NvramPart> make_nvram_part(const NvramPartInfo& info, std::unique_ptr<NvramFile> file,
                                           bool write_protected) {
    if (info.kind == NvramKind::serial_eeprom) {
        return std::make_unique<SerialEeprom>(std::move(file), write_protected);
    }
    return std::make_unique<PageFlash>(std::move(file), info.page_size, write_protected);
}

}  // namespace machine::sim
