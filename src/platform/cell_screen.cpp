/*
 * Changes go into the rows first and then to the observer within the same call, so it can read the
 * new cells back. A row holding only the default blank may be an empty vector, which is filled out
 * when something is written to it. Empty ranges and an unchanged cursor return early and tell the
 * observer nothing. Callers must pass positions inside the grid.
 */
#include "platform/cell_screen.hpp"

#include <algorithm>
#include <cassert>

namespace quadrix::platform {

CellScreen::CellScreen(int height, int width)
    : m_height(height), m_width(width), m_rows(static_cast<std::size_t>(std::max(height, 0)))
{
    assert(height == grid_extent(height) && width == grid_extent(width));
}

std::vector<Cell>& CellScreen::made_row(int row)
{
    std::vector<Cell>& cells = m_rows[static_cast<std::size_t>(row)];
    if (cells.empty()) {
        cells.assign(static_cast<std::size_t>(m_width), blank_cell);
    }
    return cells;
}

void CellScreen::fill_row(int row, Cell cell)
{
    std::vector<Cell>& cells = m_rows[static_cast<std::size_t>(row)];
    // Only a space in attribute 07h counts as blank; a space in another attribute needs stored
    // cells.
    if (cell == blank_cell) {
        cells.clear();
    } else {
        cells.assign(static_cast<std::size_t>(m_width), cell);
    }
}

void CellScreen::write(int row, int column, std::span<const std::uint8_t> characters, std::uint8_t attribute)
{
    if (characters.empty()) {
        return;
    }
    assert_inside(row, column);
    assert(column + static_cast<int>(characters.size()) <= m_width);
    Cell* out = made_row(row).data() + column;
    // Only the span from the first changed cell to the last reaches the
    // observer, so that drawing a row again costs the terminal nothing.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Cell cell{characters[i], attribute};
        if (out[i] != cell) {
            out[i] = cell;
            // Writing ABC over AXC in the same attribute changes index 1 alone: first and last are
            // both 1, so one cell is reported.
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
    assert_inside(top, 0);
    assert_inside(bottom - 1, 0);
    for (int row = top; row < bottom; ++row) {
        fill_row(row, Cell{character, attribute});
    }
    // Reported in a second pass, when all the rows already hold their new cells.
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
    assert_inside(top, 0);
    assert_inside(bottom - 1, 0);
    const auto first = m_rows.begin() + top;
    const auto end = m_rows.begin() + bottom;
    // Rows trade places without copying cells. With top 2 and bottom 5, rows 3 and 4 become 2 and
    // 3, and the old row 2 lands at 4, to be refilled next.
    std::rotate(first, first + 1, end);
    fill_row(bottom - 1, Cell{0x20, attribute});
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
    // An inner Update ending takes the depth from 2 to 1 and stays silent.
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
