/*
 * Carries out one read or write on the operation register whose label the cursor stands beside,
 * for the PCI side or the add-on side. The cursor's cell is the selection: it is looked up in the
 * side's table, which gives the port, and the value is shown or typed in the field after the
 * label. FIFO cells pass a state check before the port is touched. Messages and questions borrow
 * other parts of the screen, so the cursor is put back after each.
 */
#include "diag/operation_registers.h"

#include "diag/console.h"
#include "diag/state.h"

namespace diag {

namespace {

// The value starts where the label ends: 9 characters from column 2 lead to column 11, and 10
// characters from column 30 lead to column 40. A label of another length needs these changed too.
constexpr int left_value_column = 11;
constexpr int right_value_column = 40;
constexpr int value_field_width = 10;

constexpr ScreenCell message_cell{4, 53};
constexpr ScreenCell key_prompt_cell{5, 53};
constexpr int message_width = 27;
constexpr int key_prompt_width = 25;
constexpr ScreenCell question_cell{13, 10};
constexpr int question_width = 31;

const OperationRegister* register_at(Side side, ScreenCell cell) {
    const int column = label_column_of(cell);
    // The lambda is generic because the two tables are arrays of different lengths, 16 and 18, and
    // so of different types.
    auto find = [&](const auto& table) -> const OperationRegister* {
        for (const OperationRegister& reg : table) {
            if (reg.label.row == cell.row && reg.label.column == column) return &reg;
        }
        // No register has its label on this row and column; the caller then reads and writes
        // nothing.
        return nullptr;
    };
    return side == Side::pci ? find(pci_side_registers) : find(addon_registers);
}

// The meaning of `where` depends on the side: a PCI-side entry goes through operation_port, while
// an add-on entry is the port itself, such as 0x300 for AIMB1.
std::uint16_t port_of(Side side, const OperationRegister& reg) {
    return side == Side::pci ? operation_port(reg.where) : reg.where;
}

// Waits for one of `answers` (other keys are ignored), blanking the
// question line and putting the cursor back on `cell` after every key.
std::uint8_t ask(std::string_view question, std::string_view answers, ScreenCell cell) {
    go_to(question_cell);
    put_text(question);
    for (;;) {
        const std::uint8_t key = wait_char();
        go_to(question_cell);
        put_blanks(question_width);
        go_to(cell);
        if (key != 0 && answers.find(static_cast<char>(key)) != std::string_view::npos) return key;
    }
}

}  // namespace

const OperationRegister pci_side_registers[16] = {
    {{4, 2}, "OMB1   : ", op::omb1},     {{5, 2}, "OMB2   : ", op::omb2},
    {{6, 2}, "OMB3   : ", op::omb3},     {{7, 2}, "OMB4   : ", op::omb4},
    {{8, 2}, "IMB1   : ", op::imb1},     {{9, 2}, "IMB2   : ", op::imb2},
    {{10, 2}, "IMB3   : ", op::imb3},    {{11, 2}, "IMB4   : ", op::imb4},
    {{4, 30}, "FIFO    : ", op::fifo},   {{5, 30}, "MWAR    : ", op::mwar},
    {{6, 30}, "MWTCR   : ", op::mwtcr},  {{7, 30}, "MRAR    : ", op::mrar},
    {{8, 30}, "MRTCR   : ", op::mrtcr},  {{9, 30}, "MBEF    : ", op::mbef},
    {{10, 30}, "INTCSR  : ", op::intcsr}, {{11, 30}, "BMCSR   : ", op::bmcsr},
};

const OperationRegister addon_registers[18] = {
    {{16, 2}, "AIMB1  : ", 0x300},   {{17, 2}, "AIMB2  : ", 0x304},   {{18, 2}, "AIMB3  : ", 0x308},
    {{19, 2}, "AIMB4  : ", 0x30C},   {{20, 2}, "AOMB1  : ", 0x310},   {{21, 2}, "AOMB2  : ", 0x314},
    {{22, 2}, "AOMB3  : ", 0x318},   {{23, 2}, "AOMB4  : ", 0x31C},   {{24, 2}, "MWTCR  : ", 0x718},
    {{16, 30}, "AFIFO   : ", 0x320}, {{17, 30}, "AMWAR   : ", 0x324}, {{18, 30}, "APTA    : ", 0x328},
    {{19, 30}, "APTD    : ", 0x32C}, {{20, 30}, "AMRAR   : ", 0x330}, {{21, 30}, "AMBEF   : ", 0x334},
    {{22, 30}, "AINT    : ", 0x338}, {{23, 30}, "AGCSTS  : ", 0x33C}, {{24, 30}, "MRTCR   : ", 0x71C},
};

bool is_fifo_cell(Side side, ScreenCell cell) {
    const ScreenCell fifo = side == Side::pci ? pci_fifo_cell : addon_fifo_cell;
    return cell.row == fifo.row && label_column_of(cell) == fifo.column;
}

// Returns true without moving the cursor, so the caller can go on in the value field. A refusal is
// shown until a key is pressed, then both message fields are blanked; a longer message needs a
// larger width.
bool check_fifo_state(Side side, Access access) {
    const core::FifoRefusal refusal = core::fifo_refusal(hardware(), target_board(), side, access);
    if (refusal == core::FifoRefusal::none) return true;

    const ScreenCell kept = current_cell();
    go_to(message_cell);
    put_text(refusal == core::FifoRefusal::full ? "FIFO is full" : "Cannot read, FIFO is empty");
    go_to(key_prompt_cell);
    put_text("press any key...");
    wait_char();
    go_to(message_cell);
    put_blanks(message_width);
    go_to(key_prompt_cell);
    put_blanks(key_prompt_width);
    go_to(kept);
    return false;
}

// The value is typed first, since its number of digits decides whether a lane must be asked for.
// "1234" answered with H goes to bits 31 to 16; five digits or more write the whole register
// without a question.
void write_operation_register(std::uint16_t port, ScreenCell cell) {
    const HexEntry entry = read_hex_entry(8);
    const core::WriteWidth width = core::write_width_for_digits(entry.digits);
    unsigned lane = 0;
    if (width == core::WriteWidth::word) {
        const std::uint8_t half = ask("Which word? (H/L)", "hHlL", cell);
        // Lanes count bytes, so the high word starts at lane 2, not 1.
        lane = half == 'h' || half == 'H' ? 2 : 0;
    } else if (width == core::WriteWidth::byte) {
        // ask returns nothing but '0' to '3' here, so the subtraction stays within 0 to 3.
        lane = static_cast<unsigned>(ask("Which byte? (0,1,2,3)", "0123", cell) - '0');
    }
    core::write_register(hardware(), port, width, lane, entry.value);
}

void access_operation_register(Side side, Access access) {
    const ScreenCell cell = current_cell();
    const ScreenCell value_field{cell.row, in_left_column(cell) ? left_value_column : right_value_column};
    go_to(value_field);
    // Blanked before the FIFO check, so a refused access leaves an empty field and not an old
    // value.
    put_blanks(value_field_width);
    go_to(value_field);
    if (const OperationRegister* reg = register_at(side, cell)) {
        const bool allowed = !is_fifo_cell(side, cell) || check_fifo_state(side, access);
        if (allowed && access == Access::read) print_hex8(core::read_register(hardware(), port_of(side, *reg)));
        if (allowed && access == Access::write) write_operation_register(port_of(side, *reg), cell);
    }
    go_to(cell);
    // Only the add-on side's cell is remembered here.
    if (side == Side::addon) state.addon_cursor = cell;
}

}  // namespace diag
