// Where the editors' F5 lists go: beside their fields, but never over the
// screen's last rows or its right edge.
#include <gtest/gtest.h>

#include "builder/editors/form_conventions.h"

namespace builder {
namespace {

TEST(ListPlacement, MovedUpAndLeftByWholeRowsAndColumnsOnly) {
    const struct {
        ListPlace given, placed;
    } cases[] = {
        {{10, 32, 18, 62}, {10, 32, 18, 62}},
        {{16, 60, 19, 85}, {16, 52, 19, 77}},
        {{20, 29, 26, 61}, {17, 29, 23, 61}},
        {{21, 70, 25, 80}, {19, 67, 23, 77}},
        {{0, 0, 23, 77}, {0, 0, 23, 77}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keep_list_on_screen(c.given), c.placed) << c.given.top << "," << c.given.left;
    }
}

}  // namespace
}  // namespace builder
