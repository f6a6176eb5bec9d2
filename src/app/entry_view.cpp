#include "app/entry_view.hpp"

#include <algorithm>
#include <cassert>
#include <string>

namespace quadrix::app {

EntryView::EntryView(console::Console& console)
    : m_console(console), m_origin_row(console.state().CursorRow),
      m_origin_column(std::min<int>(console.state().CursorColumn, console.state().Width + 1)),
      m_drawn_end(cell_of(m_origin_row, m_origin_column))
{}

int EntryView::cell_of(int row, int column) const { return (row - 1) * m_console.state().Width + column - 1; }

int EntryView::start_row(const EntryLine& line, std::size_t position) const
{
    const auto& state = m_console.state();
    const int top = state.WindowTop;
    const int bottom = state.WindowBottom;
    const auto row_offset = [&](std::size_t p) { return (m_origin_column - 1 + static_cast<int>(p)) / state.Width; };
    // The rows from the start to the last cell that must show: the last
    // character's, or the cursor's after it.
    const std::size_t last = std::max(position, line.text.empty() ? 0 : line.text.size() - 1);
    const int rows = row_offset(last) + 1;
    const int origin = m_origin_row - m_scrolled;
    if (rows <= bottom - top + 1) {
        // Where the entry began; on the top row once that has scrolled away;
        // higher, when the end would pass the bottom row.
        return std::clamp(origin, top, bottom - rows + 1);
    }
    // Taller than the window: as near to where it began as keeps the
    // cursor's row in the window.
    return std::clamp(origin, top - row_offset(position), bottom - row_offset(position));
}

void EntryView::draw(const EntryLine& line, std::size_t position)
{
    const auto& state = m_console.state();
    const int start = start_row(line, position);
    const int origin = m_origin_row - m_scrolled;
    if (start < origin) {
        const int rows = origin - start;
        for (int i = 0; i < std::min(rows, state.WindowBottom - state.WindowTop + 1); ++i) {
            m_console.scroll_window_up();
        }
        m_scrolled += rows;
        m_drawn_end -= rows * state.Width;
    }
    const int start_cell = cell_of(start, m_origin_column);
    const int end = start_cell + static_cast<int>(line.text.size());
    // Shown below where it began, the line's row no longer holds what stood
    // before the entry's start: that scrolled away.
    const int from = start > m_origin_row - m_scrolled ? cell_of(start, 1) : start_cell;
    // Cells the line covered at the last refresh and no longer covers become
    // blanks; the screen skips the cells that do not change.
    write_cells(line, start_cell, from, std::max(end, m_drawn_end));
    m_drawn_end = end;
    const int cursor = start_cell + static_cast<int>(position);
    m_console.move_cursor(cursor / state.Width + 1, cursor % state.Width + 1);
}

void EntryView::write_cells(const EntryLine& line, int start_cell, int from, int to)
{
    const auto& state = m_console.state();
    const int width = state.Width;
    from = std::max(from, cell_of(state.WindowTop, 1));
    to = std::min(to, cell_of(state.WindowBottom + 1, 1));
    const int length = static_cast<int>(line.text.size());
    std::string run;
    while (from < to) {
        // One run of cells per screen row.
        const int row_end = std::min(to, (from / width + 1) * width);
        run.clear();
        for (int cell = from; cell < row_end; ++cell) {
            const int i = cell - start_cell;
            run.push_back(i >= 0 && i < length ? line.text[static_cast<std::size_t>(i)] : ' ');
        }
        m_console.write_cells(from / width + 1, from % width + 1, run);
        from = row_end;
    }
}

void EntryView::refresh(const EntryLine& line)
{
    const console::Console::Batch batch(m_console);
    draw(line, line.cursor);
    m_console.show_cursor(line.insert ? platform::CursorShape::LowerHalfBlock : platform::CursorShape::Underline);
}

void EntryView::leave(const EntryLine& line, std::size_t position)
{
    assert(position <= line.text.size());
    const console::Console::Batch batch(m_console);
    draw(line, position);
    m_console.hide_cursor();
}

}  // namespace quadrix::app
