/*
 * Reads a chip's BADR0 and derives the ports of its operation registers from it.
 */
#include "diag/core/board.h"

namespace diag::core {

OperationPorts operation_ports(std::uint32_t io_base) {
    OperationPorts ports{};
    for (std::size_t k = 0; k < ports.size(); ++k) {
        // From base E000h, register 15 gets port E03Ch.
        ports[k] = static_cast<std::uint16_t>(io_base + 4u * static_cast<unsigned>(k));
    }
    return ports;
}

Board board_at(machine::Machine& m, PciAddress at) {
    const std::uint32_t badr0 = read_config_dword(m, at, base_address_0);
    return {at, badr0, operation_ports(io_base_of(badr0))};
}

}  // namespace diag::core
