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

void EntryView::bring_into_window(std::size_t position)
{
    const int bottom = m_console.state().WindowBottom;
    while (cell_of(position).row > bottom) {
        m_console.ScrollWindowUp();
        --m_start_row;
    }
}

void EntryView::draw_run(std::size_t from, std::size_t to, const std::string& text)
{
    // One run of cells per screen row; rows scrolled off the top are gone.
    const int top = m_console.state().WindowTop;
    while (from < to) {
        const CellPosition cell = cell_of(from);
        const std::size_t room = static_cast<std::size_t>(m_console.state().Width) + 1 -
                                 static_cast<std::size_t>(cell.column);
        const std::size_t count = std::min(room, to - from);
        if (cell.row >= top) {
            m_console.WriteCells(cell.row, cell.column, std::string_view(text).substr(from, count));
        }
        from += count;
    }
}

void EntryView::redraw(const EntryLine& line, std::size_t from, std::size_t old_length)
{
    platform::CellScreen::Update update(m_console.screen());
    const std::size_t end = std::max(line.text.size(), old_length);
    if (end > from) {
        bring_into_window(end - 1);
    }
    std::string cells = line.text;
    cells.resize(end, ' ');  // cells the line no longer covers become blanks
    draw_run(from, end, cells);
    show_cursor(line);
}

void EntryView::place_cursor(std::size_t position)
{
    bring_into_window(position);
    const CellPosition cell = cell_of(position);
    m_console.MoveCursor(cell.row, cell.column);
}

void EntryView::show_cursor(const EntryLine& line)
{
    platform::CellScreen::Update update(m_console.screen());
    place_cursor(line.cursor);
    m_console.ShowCursor(line.insert ? platform::CursorShape::LowerHalfBlock : platform::CursorShape::Underline);
}

}  // namespace quadrix::app
