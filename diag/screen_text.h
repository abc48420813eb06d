#pragma once
// Places on the register screens, counted from 1 as in ESC[row;colH, and the
// screen texts that draw their labels.
#include <string>
#include <string_view>

namespace diag {

struct ScreenCell {
    int row = 1;     // 1 to 25
    int column = 1;  // 1 to 80
    bool operator==(const ScreenCell&) const = default;
};

// Puts the cursor on a cell (set_cursor counts from 0).
void go_to(ScreenCell cell);
// The cell the cursor stands on.
ScreenCell current_cell();
// `count` blanks at the cursor.
void put_blanks(int count);

// Builds one screen text: pieces placed by ESC[row;colH and joined by a NUL
// (which the console shows as one blank), ended by "$" when taken.
class ScreenText {
public:
    void add(ScreenCell cell, std::string_view characters);
    std::string take();

private:
    std::string text_;
};

}  // namespace diag
