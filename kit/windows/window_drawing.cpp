/*
 * Moves cells between the screen and the buffers a window record carries, and draws borders,
 * interiors and shadows straight into the screen's cells. A window on the screen holds what it
 * covers in under and under_shadow; one taken off holds its cells in own, and put_on and take_off
 * switch between the two states. The saved cells are right only while windows come off in the
 * reverse of the order they went on, which callers must see to. The error state is left to the
 * callers as well.
 */
#include "kit/windows/window_drawing.h"

#include <algorithm>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/window.h"

namespace kit {

namespace {

using screen::Cell;

// Callers walk on from this pointer along the row, which relies on a row's cells lying next to
// each other in memory.
Cell* row_start(int row, int column) { return &state.screen.at(row, column); }

void save_rect(const Window& w, std::vector<Cell>& out) {
    const auto width = static_cast<std::size_t>(w.width());
    out.resize(width * static_cast<std::size_t>(w.height()));
    Cell* to = out.data();
    for (int r = w.top; r <= w.bottom; ++r, to += width) std::copy_n(row_start(r, w.left), width, to);
}

void restore_rect(const Window& w, const std::vector<Cell>& from) {
    const auto width = static_cast<std::size_t>(w.width());
    const Cell* in = from.data();
    for (int r = w.top; r <= w.bottom; ++r, in += width) std::copy_n(in, width, row_start(r, w.left));
}

// The cells a window's shadow falls on, in one fixed order: the two columns
// right of it from its second row to the row below it, then the row below it
// from its third column on. Cells off the screen are left out.
template <class F>
void for_each_shadow_cell(const Window& w, F f) {
    // For a window from row 5, column 10 to row 8, column 20 this takes columns 21 and 22 of rows
    // 6 to 9, and the loop after it columns 12 to 20 of row 9: 8 + 9 = 17 cells, less those off
    // the screen.
    for (int r = w.top + 1; r <= w.bottom + 1; ++r) {
        for (int c = w.right + 1; c <= w.right + 2; ++c) {
            if (screen::TextScreen::inside(r, c)) f(state.screen.at(r, c));
        }
    }
    const int r = w.bottom + 1;
    for (int c = w.left + 2; c <= w.right; ++c) {
        if (screen::TextScreen::inside(r, c)) f(state.screen.at(r, c));
    }
}

std::size_t shadow_cell_count(const Window& w) {
    std::size_t n = 0;
    for_each_shadow_cell(w, [&n](Cell&) { ++n; });
    return n;
}

}  // namespace

int window_shape_error(int top, int left, int bottom, int right, int box_type) {
    if (box_type < box_single || box_type > box_none) return err::invalid_box_type;
    if (!screen::TextScreen::inside(top, left) || !screen::TextScreen::inside(bottom, right)) {
        return err::invalid_coordinates;
    }
    // A bordered window needs at least one cell inside its border.
    const int least = box_type == box_none ? 0 : 2;
    return bottom - top >= least && right - left >= least ? err::none : err::invalid_coordinates;
}

Window window_of_shape(int top, int left, int bottom, int right, int box_type, std::uint8_t border_attr,
                       std::uint8_t window_attr) {
    Window w;
    w.top = top;
    w.left = left;
    w.bottom = bottom;
    w.right = right;
    w.box = box_type;
    w.border_attr = border_attr;
    w.window_attr = window_attr;
    w.text_attr = window_attr;
    return w;
}

void draw_border(const Window& w) {
    const BoxCharacters* box = box_characters(w.box);
    if (!box) return;
    const std::uint8_t a = shown_attribute(w.border_attr);
    Cell* top = row_start(w.top, w.left);
    Cell* bottom = row_start(w.bottom, w.left);
    const int last = w.width() - 1;
    top[0] = Cell{box->top_left, a};
    top[last] = Cell{box->top_right, a};
    bottom[0] = Cell{box->bottom_left, a};
    bottom[last] = Cell{box->bottom_right, a};
    std::fill(top + 1, top + last, Cell{box->top, a});
    std::fill(bottom + 1, bottom + last, Cell{box->bottom, a});
    for (int r = w.top + 1; r < w.bottom; ++r) {
        Cell* row = row_start(r, w.left);
        row[0] = Cell{box->left, a};
        row[last] = Cell{box->right, a};
    }
}

void fill_interior(const Window& w, std::uint8_t ch, std::uint8_t attr) {
    const Cell blank{ch, shown_attribute(attr)};
    const auto columns = static_cast<std::size_t>(w.interior_columns());
    for (int r = 0; r < w.interior_rows(); ++r) {
        std::fill_n(row_start(w.interior_top() + r, w.interior_left()), columns, blank);
    }
}

void mark_interior(const Window& w, int row, int column, int count) {
    if (row < 0 || row >= w.interior_rows()) return;
    // The end is counted from the column as given, so column -2 with a count of 5 marks columns 0
    // to 2.
    for (int c = std::max(column, 0); c < column + count && c < w.interior_columns(); ++c) {
        state.screen.mark(w.interior_top() + row, w.interior_left() + c);
    }
}

// The row must lie in the interior; column may run up to interior_columns(), where nothing is
// filled.
void blank_interior_row(const Window& w, int row, int column) {
    Cell* start = row_start(w.interior_top() + row, w.interior_left());
    std::fill(start + column, start + w.interior_columns(), Cell{' ', shown_attribute(w.text_attr)});
}

void apply_shadow(Window& w) {
    if (!w.under_shadow.empty()) remove_shadow(w);
    // The room is reserved before a cell is darkened, so the push_back calls below cannot fail
    // halfway through.
    w.under_shadow.reserve(shadow_cell_count(w));
    const std::uint8_t a = shown_attribute(w.shadow_attr);
    for_each_shadow_cell(w, [&w, a](Cell& cell) {
        w.under_shadow.push_back(cell);
        cell.attr = a;
    });
}

void remove_shadow(Window& w) {
    std::size_t i = 0;
    // The walk visits the cells in the order apply_shadow saved them, so a plain running index
    // pairs them up; with nothing saved it changes nothing.
    for_each_shadow_cell(w, [&w, &i](Cell& cell) {
        if (i < w.under_shadow.size()) cell = w.under_shadow[i++];
    });
    w.under_shadow.clear();
}

void keep_beneath(Window& w) { save_rect(w, w.under); }

// Needs own filled by an earlier take_off, as restore_rect copies width times height cells without
// looking at the buffer's size.
void put_on(Window& w) {
    keep_beneath(w);
    restore_rect(w, w.own);
    w.own.clear();
    if (w.shadow) apply_shadow(w);
}

void take_off(Window& w) {
    save_rect(w, w.own);
    remove_shadow(w);
    restore_rect(w, w.under);
    w.under.clear();
}

std::size_t shadow_bytes(const Window& w) { return shadow_cell_count(w) * sizeof(Cell); }

std::size_t bytes_to_show(const Window& w) {
    const std::size_t bytes = static_cast<std::size_t>(w.width() * w.height()) * sizeof(Cell);
    return w.shadow ? bytes + shadow_bytes(w) : bytes;
}

void show_window_cursor(const Window& w) {
    // A cursor with a wrap due stands one past the last column; the screen cursor shows on the
    // last one instead.
    const int column = std::min(w.cursor_column, w.interior_columns() - 1);
    state.screen.set_cursor(w.interior_top() + w.cursor_row, w.interior_left() + column);
}

void active_window_changed() {
    const Window* w = active_window();
    if (!w) return;
    show_window_cursor(*w);
    if (w->help_category != 0) state.help.current = w->help_category;
}

}  // namespace kit
