#pragma once
// t720x-sim run in the test's process, and what its tests look at.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/t720x_sim/t720x_sim.h"

namespace t720x_sim::testing {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = t720x_sim::run_t720x_sim(args, out, err);
    return {status, out.str(), err.str()};
}

inline std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The board's contents the user has loaded: what no failure may touch.
inline const std::string kept_bytes = [] {
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(255 - i);
    return bytes;
}();

inline bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

}  // namespace t720x_sim::testing
