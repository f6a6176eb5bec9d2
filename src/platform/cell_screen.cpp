#include "platform/cell_screen.hpp"

#include <algorithm>
#include <cassert>

namespace quadrix::platform {

CellScreen::CellScreen(int height, int width) : m_height(height), m_width(width)
{
    assert(height > 0 && width > 0);
}

std::vector<Cell>& CellScreen::made_cells()
{
    if (m_cells.empty()) {
        m_cells.assign(static_cast<std::size_t>(m_height) * static_cast<std::size_t>(m_width), blank_cell);
    }
    return m_cells;
}

std::size_t CellScreen::index(int row, int column) const
{
    assert(row >= 0 && row < m_height && column >= 0 && column < m_width);
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(column);
}

void CellScreen::write(int row, int column, std::span<const std::uint8_t> characters, std::uint8_t attribute)
{
    if (characters.empty()) {
        return;
    }
    assert(column + static_cast<int>(characters.size()) <= m_width);
    Cell* out = &made_cells()[index(row, column)];
    // Only the span from the first changed cell to the last reaches the
    // observer, so that drawing a row again costs the terminal nothing.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Cell cell{characters[i], attribute};
        if (out[i] != cell) {
            out[i] = cell;
            first = first < 0 ? static_cast<int>(i) : first;
            last = static_cast<int>(i);
        }
    }
    if (first >= 0 && m_observer != nullptr) {
        m_observer->cells_changed(row, column + first, last - first + 1);
    }
}

void CellScreen::fill_rows(int top, int bottom, std::uint8_t character, std::uint8_t attribute)
{
    if (top >= bottom) {
        return;
    }
    const Cell fill{character, attribute};
    // Blanks on a screen still all blank change no cell.
    if (!m_cells.empty() || fill != blank_cell) {
        auto& cells = made_cells();
        std::fill(cells.begin() + static_cast<std::ptrdiff_t>(index(top, 0)),
                  cells.begin() + static_cast<std::ptrdiff_t>(index(bottom - 1, 0)) + m_width, fill);
    }
    if (m_observer != nullptr) {
        for (int row = top; row < bottom; ++row) {
            m_observer->cells_changed(row, 0, m_width);
        }
    }
}

void CellScreen::scroll_up(int top, int bottom, std::uint8_t attribute)
{
    if (top >= bottom) {
        return;
    }
    // A blank screen scrolled in blanks stays as it is.
    if (!m_cells.empty() || attribute != blank_cell.attribute) {
        auto& cells = made_cells();
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(index(top, 0));
        const auto last_row = cells.begin() + static_cast<std::ptrdiff_t>(index(bottom - 1, 0));
        std::copy(first + m_width, last_row + m_width, first);
        std::fill(last_row, last_row + m_width, Cell{0x20, attribute});
    }
    if (m_observer != nullptr) {
        m_observer->scrolled_up(top, bottom);
    }
}

void CellScreen::set_cursor(CursorState cursor)
{
    assert(cursor.row >= 0 && cursor.row < m_height && cursor.column >= 0 && cursor.column < m_width);
    if (cursor == m_cursor) {
        return;
    }
    m_cursor = cursor;
    if (m_observer != nullptr) {
        m_observer->cursor_changed();
    }
}

CellScreen::Update::~Update()
{
    if (--m_screen.m_update_depth == 0 && m_screen.m_observer != nullptr) {
        m_screen.m_observer->update_finished();
    }
}

void CellScreen::bell()
{
    if (m_observer != nullptr) {
        m_observer->bell();
    }
}

}  // namespace quadrix::platform
