/*
 * Linear lookups in the schema's tables: a board fault by its JSON key, a BIOS fault by its name,
 * a choice's name by its value. Each gives nullptr when nothing matches, and the caller must not
 * free what it gets.
 */
#include "machine/sim/description_schema.h"

namespace machine::sim {

const Field<BoardFaults>* find_board_fault(std::string_view name) {
    for (const Field<BoardFaults>& f : board_fault_fields) {
        if (name == f.json) return &f;
    }
    return nullptr;
}

const BiosFault* find_bios_fault(std::string_view name) {
    for (const BiosFault& f : bios_faults) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// Three choices come out as "a", "b" or "c", two as "a" or "b"; an empty span gives an empty text.
std::string choices_text(std::span<const Choice> choices) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
        text += std::string("\"") + choices[i].name + "\"";
    }
    return text;
}

const char* choice_name(std::span<const Choice> choices, std::uint64_t value) {
    for (const Choice& c : choices) {
        if (c.value == value) return c.name;
    }
    return nullptr;
}

}  // namespace machine::sim
