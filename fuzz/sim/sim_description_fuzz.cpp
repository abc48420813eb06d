#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/sim/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto d = machine::sim::parse_description(text);
    if (!d) {
        if (d.error().empty() || d.error().find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const std::string written = machine::sim::description_text(*d);
    const auto back = machine::sim::parse_description(written);
    if (!back || machine::sim::description_text(*back) != written) std::abort();
    return 0;
}
