#pragma once
// What promkit draws on every screen, as a terminal shows it (UTF-8), for
// the terminal tests of every component that runs the real binary.
#include <string>

namespace test_support {

// The background's half-tone block, code page 437's B0h.
inline const std::string shade = "\u2591";

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Row 24 of every promkit screen.
inline const std::string promkit_status_line = shade + "[F1]=Help" + repeat(shade, 7) +
                                               "KELD Non-Volatile Memory Builder Program  V0.5" + repeat(shade, 4) +
                                               "[Alt-X]=Quit" + shade;

}  // namespace test_support
