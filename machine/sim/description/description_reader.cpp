#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "machine/sim/description.h"
#include "machine/sim/description/description_stream.h"
#include "machine/sim/description/field_reading.h"
#include "machine/sim/nvram/nvram_part.h"
#include "machine/sim/own_files.h"
#include "machine/sim/sim_machine.h"
#include "posix/file_descriptor.h"
#include "posix/shown_text.h"
#include "posix/whole_io.h"

namespace machine::sim {

namespace {

using nlohmann::json;

using schema::fail;
using schema::Problem;
using schema::quoted_for_message;

// Nesting: a description needs five levels (the devices list, a board,
// its faults, a fault's list); anything much deeper is not one, and is
// refused before the JSON reader builds anything of it.
constexpr int deepest_nesting = 8;

// Each check looks at every device once: a description may fill every
// place on every bus, and must still be read in a moment.
void check_places(const MachineDescription& d) {
    std::vector<bool> taken(max_devices, false);
    auto claim = [&](const PciLocation& l) {
        const std::size_t k = std::size_t{l.bus} << 8 | l.devfn();
        if (taken[k]) fail("devices", "two devices in one slot (" + location_text(l) + ")");
        taken[k] = true;
    };
    for (const GenericDescription& g : d.generic) claim(g.location);
    const BoardDescription* addon = nullptr;
    std::unordered_set<std::string> files;
    std::uint64_t nvram_bytes = 0;
    for (const BoardDescription& b : d.boards) {
        claim(b.location);
        if (b.addon_ports) {
            if (addon != nullptr) {
                fail("devices", "two boards on the add-on ports 300h-33Fh (" + location_text(addon->location) + " and " +
                                    location_text(b.location) + ")");
            }
            addon = &b;
        }
        if (b.part == "none") continue;
        if (!files.insert(b.nvram_file.lexically_normal().string()).second) {
            fail("devices", "two boards share the nvRAM file " + quoted_for_message(b.nvram_file.string()));
        }
        nvram_bytes += find_nvram_part(b.part)->size;
        if (nvram_bytes > max_nvram_bytes) {
            fail("devices", "the boards' nvRAM parts hold more than " + std::to_string(max_nvram_bytes) +
                                " bytes together");
        }
    }
}

// The devices as the text goes by, each read at once and let go.
class DeviceReader final : public DeviceSink {
public:
    explicit DeviceReader(MachineDescription& d) : d_(d) {}

    void restart() override {
        d_.generic.clear();
        d_.boards.clear();
    }

    std::optional<std::string> device(const JsonMembers& dev, std::size_t index) override {
        const std::string where = "devices[" + std::to_string(index) + "]";
        try {
            schema::read_device(dev, where, d_);
        } catch (const Problem& p) {
            return p.text;
        } catch (const json::exception& e) {
            return std::string("unexpected value: ") + e.what();
        }
        return std::nullopt;
    }

private:
    MachineDescription& d_;
};

// The top level, once the devices in it have been read; its problems come
// before theirs, as they would if it were read first.
void read_top_level(const json& j, const StreamedDescription& streamed, MachineDescription& d) {
    schema::read_object(j, "description", std::span<const Field<MachineDescription>>(description_fields), d);
    if (streamed.devices > max_devices) {
        fail("devices", std::to_string(streamed.devices) + " devices, but the buses hold at most " +
                            std::to_string(max_devices) + " (256 buses of 32 slots of 8 functions)");
    }
    if (streamed.device_problem) throw Problem{*streamed.device_problem};
    check_places(d);
}

std::string position_of(const std::string& text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the text opens its list or object deeper than any description
// nests, if it does. Looked for before the JSON reader builds anything,
// in one pass; brackets inside strings do not count. Text that is no JSON
// at all is left to the reader to name.
std::optional<std::size_t> too_deep_at(const std::string& text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest_nesting) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

posix::Result<MachineDescription> parse_description(const std::string& text) {
    // The JSON reader stops at a NUL as if the text ended there; what
    // follows would be ignored without a word.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        return posix::failure("not valid JSON (a NUL byte at " + position_of(text, nul) + ")");
    }
    if (const auto deep = too_deep_at(text)) {
        return posix::failure("not a machine description: nested more than " + std::to_string(deepest_nesting) +
                              " levels deep (" + position_of(text, *deep) + ")");
    }
    // One pass: the devices are read as the text goes by, and no whole
    // document is ever built.
    MachineDescription d;
    DeviceReader devices(d);
    auto streamed = stream_description(text, devices);
    if (const auto* bad = std::get_if<JsonSyntaxError>(&streamed)) {
        if (bad->number_out_of_range) return posix::failure("not valid JSON (a number out of range)");
        return posix::failure("not valid JSON (" + position_of(text, bad->byte == 0 ? 0 : bad->byte - 1) + ")");
    }
    try {
        const auto& read = std::get<StreamedDescription>(streamed);
        read_top_level(read.top, read, d);
        return d;
    } catch (const Problem& p) {
        return posix::failure(p.text);
    } catch (const json::exception& e) {
        return posix::failure(std::string("unexpected value: ") + e.what());
    }
}

posix::Result<MachineDescription> read_description(const std::filesystem::path& path) {
    // A FIFO or a device would block the read or never end; a directory
    // is not "invalid JSON". Each is named for what it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return posix::failure(path.string() + ": cannot open the machine description: " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return posix::failure(posix::not_a_regular_file_message(path, st.st_mode, "a machine description"));
    }
    auto content = posix::read_regular_file(path, max_description_bytes);
    if (!content) return posix::failure(content.error());
    auto d = parse_description(*content);
    if (!d) return posix::failure(path.string() + ": " + d.error());
    if (auto own = check_nvram_files(*d, path); !own) return posix::failure(path.string() + ": " + own.error());
    return d;
}

posix::Result<std::filesystem::path> real_description_path(const std::filesystem::path& given) {
    std::filesystem::path candidate = given;
    struct stat st {};
    if (::stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        candidate = given / description_file_name;
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) {
            return posix::failure(given.string() + ": is a directory with no " + description_file_name + " in it");
        }
    }
    char* real = ::realpath(candidate.c_str(), nullptr);
    if (real == nullptr) {
        return posix::failure(candidate.string() + ": cannot open the machine description: " + std::strerror(errno));
    }
    std::filesystem::path out(real);
    std::free(real);
    return out;
}

std::string location_text(const PciLocation& l) {
    std::ostringstream out;
    out << "bus " << int(l.bus) << " slot " << int(l.slot) << " function " << int(l.function);
    return out.str();
}

std::string default_nvram_file_name(const PciLocation& location) {
    return "t720x-b" + std::to_string(location.bus) + "-s" + std::to_string(location.slot) +
           (location.function != 0 ? "-f" + std::to_string(location.function) : std::string()) + ".nvram";
}

std::filesystem::path nvram_path(const std::filesystem::path& description, const BoardDescription& board) {
    return description.parent_path() / board.nvram_file;
}

}  // namespace machine::sim
