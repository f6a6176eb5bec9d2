#include "app/entry_view.hpp"

#include <algorithm>
#include <string>

namespace quadrix::app {

EntryView::EntryView(console::Console& console)
    : m_console(console), m_start_row(console.state().CursorRow),
      m_start_column(std::min<int>(console.state().CursorColumn, console.state().Width + 1))
{}

EntryView::CellPosition EntryView::cell_of(std::size_t position) const
{
    const int width = m_console.state().Width;
    const int offset = m_start_column - 1 + static_cast<int>(position);
    return {m_start_row + offset / width, offset % width + 1};
}

void EntryView::bring_into_window(const EntryLine& line, std::size_t position)
{
    const int bottom = m_console.state().WindowBottom;
    while (cell_of(position).row > bottom) {
        m_console.ScrollWindowUp();
        --m_start_row;
        draw_row(line, bottom);
    }
}

void EntryView::draw_row(const EntryLine& line, int row)
{
    // The positions of the row: from its first cell (or the start) to its last.
    const int width = m_console.state().Width;
    const int first_offset = (row - m_start_row) * width - (m_start_column - 1);
    if (first_offset + width <= 0) {
        return;  // above the line's start
    }
    const int end_offset = first_offset + width;
    draw_run(line, static_cast<std::size_t>(std::max(0, first_offset)), static_cast<std::size_t>(end_offset));
}

void EntryView::draw_run(const EntryLine& line, std::size_t from, std::size_t to)
{
    // One run of cells per screen row, for the rows in the window; past the
    // line's end the cells are blanks.
    const int top = m_console.state().WindowTop;
    const int bottom = m_console.state().WindowBottom;
    while (from < to) {
        const CellPosition cell = cell_of(from);
        const std::size_t room =
            static_cast<std::size_t>(m_console.state().Width) + 1 - static_cast<std::size_t>(cell.column);
        const std::size_t count = std::min(room, to - from);
        if (cell.row >= top && cell.row <= bottom) {
            std::string cells = from < line.text.size() ? line.text.substr(from, count) : std::string();
            cells.resize(count, ' ');
            m_console.WriteCells(cell.row, cell.column, cells);
        }
        from += count;
    }
}

void EntryView::redraw(const EntryLine& line, std::size_t from, std::size_t old_length)
{
    const console::Console::Batch batch(m_console);
    const std::size_t end = std::max(line.text.size(), old_length);
    if (end > from) {
        bring_into_window(line, end - 1);
    }
    draw_run(line, from, end);  // cells the line no longer covers become blanks
    show_cursor(line);
}

void EntryView::place_cursor(const EntryLine& line, std::size_t position)
{
    bring_into_window(line, position);
    const auto& state = m_console.state();
    const int top = state.WindowTop;
    const int rows_needed = (m_start_column - 1 + static_cast<int>(line.text.size())) / state.Width + 1;
    if (m_start_row < top && rows_needed <= state.WindowBottom - top + 1) {
        // The line scrolled up while it was longer; now it fits again, whole.
        m_start_row = top;
        repaint_window(line);
    } else if (cell_of(position).row < top) {
        // A line taller than the window: its start goes below the top row
        // again, so that the cursor's cell is on the screen.
        m_start_row += top - cell_of(position).row;
        repaint_window(line);
    }
    const CellPosition cell = cell_of(position);
    m_console.MoveCursor(cell.row, cell.column);
}

void EntryView::repaint_window(const EntryLine& line)
{
    const auto& state = m_console.state();
    const std::size_t cells_from_start =
        static_cast<std::size_t>((state.WindowBottom - m_start_row + 1) * state.Width - (m_start_column - 1));
    draw_run(line, 0, std::max(line.text.size(), cells_from_start));  // below the line: blanks
    // What stood before the start on its row was scrolled away long ago.
    if (m_start_row >= state.WindowTop && m_start_column > 1) {
        m_console.WriteCells(m_start_row, 1, std::string(static_cast<std::size_t>(m_start_column - 1), ' '));
    }
}

void EntryView::show_cursor(const EntryLine& line)
{
    const console::Console::Batch batch(m_console);
    place_cursor(line, line.cursor);
    m_console.ShowCursor(line.insert ? platform::CursorShape::LowerHalfBlock : platform::CursorShape::Underline);
}

}  // namespace quadrix::app
