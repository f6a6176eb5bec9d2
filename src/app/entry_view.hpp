#pragma once

// Draws the entry line on the screen from its state, the way linenoise
// refreshes a line: each refresh works out where the line starts from where
// the entry began, the line's length, its cursor and the window, then draws
// the line's cells. Character i of the text is i cells after the start,
// running on at the first column of the next row.
//
// A line that fits in the window stays whole on the screen: it starts where
// the entry began, or higher when its end would pass the window's bottom row
// (the window scrolls up for it). A line taller than the window shows the
// rows around the cursor.

#include <cstddef>

#include "app/line_editor.hpp"
#include "console/console.hpp"

namespace quadrix::app {

class EntryView {
public:
    // Starts at the console's cursor.
    explicit EntryView(console::Console& console);

    // Draws the line and shows the console's cursor on the cell of the
    // line's cursor, in the mode's shape.
    void refresh(const EntryLine& line);
    // Draws the line and leaves the console's cursor hidden on the cell of
    // position: the entry has ended.
    void leave(const EntryLine& line, std::size_t position);

private:
    // The row the line starts on, to show the cell of position.
    int start_row(const EntryLine& line, std::size_t position) const;
    // Scrolls the window, draws the line, and puts the console's cursor on
    // the cell of position.
    void draw(const EntryLine& line, std::size_t position);
    // Cells are counted row by row from row 1, column 1 of the screen.
    int cell_of(int row, int column) const;
    // Writes cells [from, to) that lie in the window: the line's characters,
    // blanks past its end.
    void write_cells(const EntryLine& line, int start_cell, int from, int to);

    console::Console& m_console;
    const int m_origin_row;     // where the entry began, before any scroll
    const int m_origin_column;  // 1 .. Width + 1: a full row's line begins on the next
    int m_scrolled = 0;         // rows this view has scrolled the window up
    int m_drawn_end;            // the cell after the line at the last refresh
};

}  // namespace quadrix::app
