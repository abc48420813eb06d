#pragma once
// A station's results as JUnit XML, the form test systems and CI servers
// read: one test suite per board, one test case per check, a failure's
// first difference in its <failure>, a check not made as <skipped>.
#include <string>
#include <vector>

#include "tools/t720x/station_run.h"

namespace t720x {

struct JunitRun {
    std::string timestamp;  // when the run began, UTC, "2026-12-25T04:13:40"
    std::string hostname;
};

std::string junit_xml(const std::vector<BoardReport>& reports, const JunitRun& run);

// The suite name of a board: its place and IDs, "00:05 4B4C:7200".
std::string board_name(const BoardReport& report);

}  // namespace t720x
