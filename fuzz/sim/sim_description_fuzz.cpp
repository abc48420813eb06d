#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/sim/description.h"

namespace {

// A message is one short line of printable text, whatever the input: no
// C0 control (newline, escape), no DEL, no C1 control in UTF-8.
bool plain_short_line(const std::string& message) {
    if (message.empty() || message.size() > 512) return false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto byte = static_cast<unsigned char>(message[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte == 0xC2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) < 0xA0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto d = machine::sim::parse_description(text);
    if (!d) {
        if (!plain_short_line(d.error())) std::abort();
        return 0;
    }
    const std::string written = machine::sim::description_text(*d);
    const auto back = machine::sim::parse_description(written);
    if (!back || machine::sim::description_text(*back) != written) std::abort();
    return 0;
}
