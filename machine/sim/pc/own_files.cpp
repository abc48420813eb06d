#include "machine/sim/own_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine/sim/machine_lock.h"
#include "posix/replace_file.h"
#include "posix/shown_text.h"

namespace machine::sim {

namespace {

namespace fs = std::filesystem;

bool has_part(const BoardDescription& b) { return b.part != "none"; }

// Where a name leads: a link followed as a write through it would follow
// it (even to a file not made yet), then the folders' links and "." and
// ".." taken out as far as they exist.
fs::path where_it_leads(const fs::path& path) {
    const auto target = posix::resolve_replace_target(path);
    std::error_code ec;
    fs::path out = fs::weakly_canonical(target ? *target : path, ec);
    return ec ? path.lexically_normal() : out;
}

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identity_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

}  // namespace

posix::Result<> check_nvram_files(const MachineDescription& d, const fs::path& description) {
    // Every file of the machine by where it leads and by what it is on
    // disk, each with what it is for the message.
    std::unordered_map<std::string, std::string> by_path;
    std::map<Identity, std::string> by_identity;
    const auto own = [&](const fs::path& path, const std::string& what) {
        by_path.emplace(path.string(), what);
        if (const auto id = identity_of(path)) by_identity.emplace(*id, what);
    };
    const fs::path real = where_it_leads(description);
    own(real, "the machine description");
    own(where_it_leads(lock_path(real)), "the machine's lock file");
    const auto refusal = [](const BoardDescription& b, const std::string& what) {
        return posix::failure("devices: the board at " + location_text(b.location) + " names " +
                              posix::quoted_for_message(b.nvram_file.string()) + " as its nvRAM file, which is " +
                              what);
    };
    std::vector<fs::path> files(d.boards.size());
    for (std::size_t i = 0; i < d.boards.size(); ++i) {
        const BoardDescription& b = d.boards[i];
        if (!has_part(b)) continue;
        files[i] = where_it_leads(nvram_path(real, b));
        const std::string what = "the nvRAM file of the board at " + location_text(b.location);
        if (const auto taken = by_path.find(files[i].string()); taken != by_path.end()) return refusal(b, taken->second);
        if (const auto id = identity_of(files[i])) {
            if (const auto taken = by_identity.find(*id); taken != by_identity.end()) {
                return refusal(b, taken->second + " under another name");
            }
        }
        own(files[i], what);
    }
    // With every name known: a board's file must not be under the
    // temporary name of another file, which the next open removes.
    for (std::size_t i = 0; i < d.boards.size(); ++i) {
        if (!has_part(d.boards[i])) continue;
        const std::string name = files[i].filename().string();
        const auto target = posix::temporary_name_target(name);
        if (!target) continue;
        const auto taken = by_path.find((files[i].parent_path() / std::string(*target)).string());
        if (taken != by_path.end()) return refusal(d.boards[i], "a temporary name of " + taken->second);
    }
    return posix::success();
}

void remove_stale_temporaries(const MachineDescription& d, const fs::path& description) {
    // Temporary files are made beside where a name leads; one look at each
    // folder serves every file in it.
    std::map<fs::path, std::set<std::string, std::less<>>> targets;
    const auto add = [&](const fs::path& file) {
        const auto target = posix::resolve_replace_target(file);
        if (target) targets[target->parent_path()].insert(target->filename().string());
    };
    add(description);
    for (const BoardDescription& b : d.boards) {
        if (has_part(b)) add(nvram_path(description, b));
    }
    for (const auto& [folder, names] : targets) {
        std::error_code ec;
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const auto target = posix::temporary_name_target(name);
            if (!target || names.find(*target) == names.end()) continue;
            // Only a file: a folder or a link of that name is somebody's.
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
        }
    }
}

}  // namespace machine::sim
