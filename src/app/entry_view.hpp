#pragma once

// Draws the entry line on the screen: character i of the text is i cells
// after the start position, running on at the first column of the next row.
// When the line runs past the window's bottom row the window scrolls and the
// start row moves up with it, so the line stays whole on the screen.

#include <cstddef>

#include "app/line_editor.hpp"
#include "console/console.hpp"

namespace quadrix::app {

class EntryView {
public:
    // Starts at the console's cursor.
    explicit EntryView(console::Console& console);

    // The text changed from `from` on; it was old_length long before.
    void redraw(const EntryLine& line, std::size_t from, std::size_t old_length);
    // The console's cursor onto the cell of position, shown in the mode's shape.
    void show_cursor(const EntryLine& line);
    // The console's cursor onto the cell of position, left hidden.
    void place_cursor(const EntryLine& line, std::size_t position);

private:
    struct CellPosition {
        int row;
        int column;
    };
    CellPosition cell_of(std::size_t position) const;
    // Scrolls the window until the cell of position is in it, drawing each
    // row that comes in from the line.
    void bring_into_window(const EntryLine& line, std::size_t position);
    void draw_row(const EntryLine& line, int row);
    // Draws positions [from, to) of the line.
    void draw_run(const EntryLine& line, std::size_t from, std::size_t to);
    // Draws every window row of the line from its text.
    void repaint_window(const EntryLine& line);

    console::Console& m_console;
    int m_start_row;
    int m_start_column;
};

}  // namespace quadrix::app
