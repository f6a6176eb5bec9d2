#include "windows/renderer.hpp"

#include <algorithm>
#include <vector>

#include "terminal/cp437.hpp"

namespace quadrix::windows {

namespace {

// The entry's shapes as a percentage of the cell filled.
constexpr DWORD underline_size = 15;
constexpr DWORD half_block_size = 50;

CHAR_INFO char_info_of(const platform::Cell& cell)
{
    CHAR_INFO info{};
    // Every byte as its picture: 00h shows blank, control codes their
    // symbols, so no cell is ever a control for the console.
    const char32_t shown = platform::cp437_to_unicode(cell.character);
    info.Char.UnicodeChar = static_cast<WCHAR>(shown == 0 ? U' ' : shown);
    info.Attributes = cell.attribute;
    return info;
}

}  // namespace

Renderer::Renderer(const platform::CellScreen& screen, HANDLE console) : m_screen(screen), m_console(console) {}

COORD Renderer::origin() const
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(m_console, &info) == 0) {
        return {0, 0};
    }
    return {info.srWindow.Left, info.srWindow.Top};
}

void Renderer::cells_changed(int row, int column, int count)
{
    if (count <= 0) {
        return;
    }
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        cells[static_cast<std::size_t>(i)] = char_info_of(m_screen.cell(row, column + i));
    }
    const COORD at = origin();
    SMALL_RECT area{static_cast<SHORT>(at.X + column), static_cast<SHORT>(at.Y + row),
                    static_cast<SHORT>(at.X + column + count - 1), static_cast<SHORT>(at.Y + row)};
    (void)WriteConsoleOutputW(m_console, cells.data(), {static_cast<SHORT>(count), 1}, {0, 0}, &area);
}

void Renderer::scrolled_up(int top, int bottom)
{
    if (bottom - top < 1) {
        return;
    }
    const COORD at = origin();
    const SHORT left = at.X;
    const SHORT right = static_cast<SHORT>(at.X + m_screen.width() - 1);
    if (bottom - top > 1) {
        const SMALL_RECT moved{left, static_cast<SHORT>(at.Y + top + 1), right, static_cast<SHORT>(at.Y + bottom - 1)};
        const SMALL_RECT clip{left, static_cast<SHORT>(at.Y + top), right, static_cast<SHORT>(at.Y + bottom - 1)};
        CHAR_INFO fill = char_info_of(m_screen.cell(bottom - 1, 0));
        (void)ScrollConsoleScreenBufferW(m_console, &moved, &clip, {left, static_cast<SHORT>(at.Y + top)}, &fill);
    }
    // The new row as the grid has it, in the attribute it was blanked with.
    cells_changed(bottom - 1, 0, m_screen.width());
}

void Renderer::cursor_changed()
{
    const platform::CursorState& cursor = m_screen.cursor();
    const COORD at = origin();
    (void)SetConsoleCursorPosition(m_console,
                                   {static_cast<SHORT>(at.X + cursor.column), static_cast<SHORT>(at.Y + cursor.row)});
    CONSOLE_CURSOR_INFO look{};
    switch (cursor.shape) {
    case platform::CursorShape::Hidden:
        look = {underline_size, FALSE};
        break;
    case platform::CursorShape::Underline:
        look = {underline_size, TRUE};
        break;
    case platform::CursorShape::LowerHalfBlock:
        look = {half_block_size, TRUE};
        break;
    }
    (void)SetConsoleCursorInfo(m_console, &look);
}

void Renderer::bell()
{
    // The console rings for BEL in processed output and moves no cursor.
    DWORD written = 0;
    (void)WriteConsoleW(m_console, L"\a", 1, &written, nullptr);
}

void Renderer::repaint()
{
    const int width = m_screen.width();
    const int height = m_screen.height();
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            cells[static_cast<std::size_t>(row * width + column)] = char_info_of(m_screen.cell(row, column));
        }
    }
    const COORD at = origin();
    SMALL_RECT area{at.X, at.Y, static_cast<SHORT>(at.X + width - 1), static_cast<SHORT>(at.Y + height - 1)};
    (void)WriteConsoleOutputW(m_console, cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(height)}, {0, 0},
                              &area);
    cursor_changed();
}

void Renderer::finish()
{
    // The cursor where the run left it, visible; its saved look comes back
    // with the session.
    CONSOLE_CURSOR_INFO look{underline_size, TRUE};
    (void)SetConsoleCursorInfo(m_console, &look);
}

}  // namespace quadrix::windows
