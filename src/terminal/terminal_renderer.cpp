/*
 * Turns changes of the cell grid into terminal escape sequences. Each notification first makes the
 * shown part of the grid follow the cursor or checks the sizes, then either repaints everything or
 * appends the changed cells and the cursor to m_out, which flush() hands to the sink. The
 * attribute, scroll region and cursor fields mirror what the bytes appended so far leave in the
 * terminal, so code that appends a sequence changing one of these must update its field too.
 * Change notifications do nothing before start() or after finish().
 */
#include "terminal/terminal_renderer.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace quadrix::platform {

namespace detail {

namespace {

// Digits come out lowest first, so they are stored and then taken back in reverse: 25 is stored as
// 5, 2 and appended as "25". The do loop makes 0 give "0".
void append_number(std::string& out, int value)
{
    assert(value >= 0);
    std::array<char, 12> digits{};
    int n = 0;
    do {
        digits[static_cast<std::size_t>(n++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) {
        out.push_back(digits[static_cast<std::size_t>(--n)]);
    }
}

}  // namespace

// Row 0, column 9 becomes ESC [ 1 ; 10 H.
void append_cup(std::string& out, int row, int column)
{
    assert(row >= 0 && column >= 0);
    out += "\x1b[";
    append_number(out, row + 1);
    out.push_back(';');
    append_number(out, column + 1);
    out.push_back('H');
}

// bottom is exclusive and 0-based, which equals the 1-based number of the last row, so only top
// gets the +1: rows [2, 10) give "3;10". The sequence also moves the cursor home, so callers must
// position it afterwards.
void append_region(std::string& out, int top, int bottom)
{
    // Terminals refuse a region of one row.
    assert(top >= 0 && bottom - top >= 2);
    out += "\x1b[";
    append_number(out, top + 1);
    out.push_back(';');
    append_number(out, bottom);
    out.push_back('r');
}

void append_attribute(std::string& out, std::uint8_t attribute)
{
    if (attribute == 0x07) {
        out += "\x1b[0m";
        return;
    }
    // The PC's colour order (blue first) against ECMA-48's (red first).
    static constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
    // The leading 0 clears a bold left by the attribute before. Example: 1Eh has bit 3 set,
    // foreground 6 and background 1, which gives ESC [ 0;1;33;44 m.
    out += "\x1b[0;";
    if ((attribute & 0x08) != 0) {
        out += "1;";
    }
    append_number(out, 30 + ansi[attribute & 0x07]);
    out.push_back(';');
    append_number(out, 40 + ansi[(attribute >> 4) & 0x07]);
    out.push_back('m');
}

void append_cell_glyph(std::string& out, std::uint8_t character, CharacterSet set)
{
    std::array<char, 4> bytes{};
    const std::size_t size = encode_cell(character, set, bytes.data());
    out.append(bytes.data(), size);
}

void append_cursor_shape(std::string& out, CursorShape shape)
{
    // The shape is set before the cursor is shown, so it does not appear in its old shape first.
    switch (shape) {
    case CursorShape::Hidden:
        out += "\x1b[?25l";
        break;
    case CursorShape::Underline:
        out += "\x1b[4 q\x1b[?25h";
        break;
    case CursorShape::LowerHalfBlock:
        out += "\x1b[2 q\x1b[?25h";
        break;
    }
}

}  // namespace detail

namespace {

// Keypad transmit mode: keypad keys send their own sequences (ESC O M for
// keypad Enter) instead of the characters of the main keys.
constexpr const char* take_over_bytes = "\x1b[0m\x1b[?7l\x1b[?25l\x1b[?1h\x1b=";

}  // namespace

TerminalRenderer::TerminalRenderer(const CellScreen& screen, TerminalSink& sink) : m_screen(screen), m_sink(sink)
{
    // A sink that keeps the bytes has them before start(). The size is still 0 by 0 then, so the
    // cursor position in them is the top left cell.
    note_restore_bytes();
}

std::string TerminalRenderer::restore_bytes() const
{
    // The region reset moves the cursor home, so it must come before the positioning. The inner
    // max keeps the clamp's upper bound from falling below 0 while the size is still 0.
    std::string out = "\x1b[r";
    const CursorState& cursor = m_screen.cursor();
    const int row = std::clamp(cursor.row - m_top, 0, std::max(m_rows - 1, 0));
    const int column = std::clamp(cursor.column - m_left, 0, std::max(m_columns - 1, 0));
    detail::append_cup(out, row, column);
    out += "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1l\x1b>";
    return out;
}

void TerminalRenderer::note_restore_bytes()
{
    if (m_sink.keeps_restore_bytes()) {
        m_sink.keep_restore_bytes(restore_bytes());
    }
}

bool TerminalRenderer::same_size_as_grid() const
{
    return m_rows == m_screen.height() && m_columns == m_screen.width();
}

bool TerminalRenderer::follow_cursor()
{
    const CursorState& cursor = m_screen.cursor();
    // Moves the view by the least that shows the position: with 10 of 25 rows shown from row 0, a
    // cursor on row 12 makes the first row 3, so rows 3 to 12 show.
    const auto follow = [](int& first, int position, int shown, int size) {
        const int before = first;
        if (shown >= size) {
            first = 0;
        } else if (position < first) {
            first = position;
        } else if (position >= first + shown) {
            first = position - shown + 1;
        }
        // Matters after a resize: first 15 with 20 of 25 rows now shown is pulled back to 5, so
        // the view does not run past the grid.
        first = std::clamp(first, 0, std::max(size - shown, 0));
        return first != before;
    };
    // Two named results, so that a move of the rows does not short-circuit the columns.
    const bool rows_moved = follow(m_top, cursor.row, m_rows, m_screen.height());
    const bool columns_moved = follow(m_left, cursor.column, m_columns, m_screen.width());
    return rows_moved || columns_moved;
}

void TerminalRenderer::start(int terminal_rows, int terminal_columns)
{
    m_started = true;
    m_rows = terminal_rows;
    m_columns = terminal_columns;
    m_top = m_left = 0;
    (void)follow_cursor();
    m_out += take_over_bytes;
    // Cells outside the grid would keep the text of before.
    if (m_rows > m_screen.height() || m_columns > m_screen.width()) {
        m_out += "\x1b[2J";
    }
    // These match what the take-over bytes just set; region -1 makes the next scroll send its
    // region.
    m_attribute = 0x07;
    m_cursor_visible = false;
    m_cursor_shape = CursorShape::Hidden;
    m_region_top = m_region_bottom = -1;
    note_restore_bytes();
    flush();
}

void TerminalRenderer::repaint(int terminal_rows, int terminal_columns)
{
    m_rows = terminal_rows;
    m_columns = terminal_columns;
    (void)follow_cursor();
    // The repaint covers whatever was waiting to be written.
    m_out.clear();
    m_out += "\x1b[r";
    m_out += take_over_bytes;
    // Comes after the colour reset, since many terminals erase in the current background.
    m_out += "\x1b[2J";
    m_attribute = 0x07;
    m_region_top = m_region_bottom = -1;
    for (int row = m_top; row < std::min(m_top + m_rows, m_screen.height()); ++row) {
        draw_cells(row, m_left, m_screen.width() - m_left);
    }
    // The take-over bytes hid the cursor; recording that makes draw_cursor() send the shape again.
    m_cursor_shape = CursorShape::Hidden;
    m_cursor_visible = false;
    draw_cursor();
    note_restore_bytes();
    flush();
}

void TerminalRenderer::finish()
{
    if (!m_started) {
        return;
    }
    m_started = false;
    // Forced, so that bytes held back by an unfinished update still go out before the terminal is
    // given back.
    flush(true);
    if (m_sink.keeps_restore_bytes()) {
        note_restore_bytes();
        return;
    }
    m_out += restore_bytes();
    flush(true);
}

void TerminalRenderer::draw_cells(int row, int column, int count)
{
    // Only the part of the grid that the terminal shows.
    if (column < m_left) {
        // Clips on the left: with m_left 5, column 2 and count 10 become column 5 and count 7.
        count -= m_left - column;
        column = m_left;
    }
    const int shown_row = row - m_top;
    const int shown_column = column - m_left;
    if (shown_row < 0 || shown_row >= m_rows || shown_column >= m_columns || count <= 0) {
        return;
    }
    count = std::min(count, m_columns - shown_column);
    detail::append_cup(m_out, shown_row, shown_column);
    for (int i = 0; i < count; ++i) {
        const Cell& cell = m_screen.cell(row, column + i);
        if (cell.attribute != m_attribute) {
            detail::append_attribute(m_out, cell.attribute);
            m_attribute = cell.attribute;
        }
        detail::append_cell_glyph(m_out, cell.character, m_character_set);
    }
}

// The position is sent whenever the cursor is visible, because drawing cells moves the terminal's
// cursor; the shape is sent only when it changed.
void TerminalRenderer::draw_cursor()
{
    const CursorState& cursor = m_screen.cursor();
    const int row = cursor.row - m_top;
    const int column = cursor.column - m_left;
    const bool visible =
        cursor.shape != CursorShape::Hidden && row >= 0 && row < m_rows && column >= 0 && column < m_columns;
    if (visible) {
        detail::append_cup(m_out, row, column);
        if (!m_cursor_visible || cursor.shape != m_cursor_shape) {
            detail::append_cursor_shape(m_out, cursor.shape);
        }
    } else if (m_cursor_visible) {
        detail::append_cursor_shape(m_out, CursorShape::Hidden);
    }
    m_cursor_visible = visible;
    m_cursor_shape = visible ? cursor.shape : CursorShape::Hidden;
}

void TerminalRenderer::cells_changed(int row, int column, int count)
{
    if (!m_started) {
        return;
    }
    if (follow_cursor()) {
        repaint(m_rows, m_columns);
        return;
    }
    draw_cells(row, column, count);
    draw_cursor();
    flush();
}

void TerminalRenderer::scrolled_up(int top, int bottom)
{
    if (!m_started) {
        return;
    }
    // The terminal scrolls its own rows, which stand for the same grid rows only when both sizes
    // agree.
    if (!same_size_as_grid()) {
        repaint(m_rows, m_columns);
        return;
    }
    if (bottom - top == 1) {
        // Terminals refuse a region of one row: blank the row instead.
        draw_cells(top, 0, m_screen.width());
        draw_cursor();
        flush();
        return;
    }
    if (top != m_region_top || bottom != m_region_bottom) {
        detail::append_region(m_out, top, bottom);
        m_region_top = top;
        m_region_bottom = bottom;
    }
    // A line feed scrolls only from the region's bottom row.
    detail::append_cup(m_out, bottom - 1, 0);
    m_out.push_back('\n');
    // The terminal blanks the new row in its current colours; draw it when
    // those are not the row's.
    const Cell& first = m_screen.cell(bottom - 1, 0);
    // Only the first cell is looked at, so the new row must be blank in one attribute throughout.
    if (first.attribute != 0x07 || m_attribute != 0x07) {
        draw_cells(bottom - 1, 0, m_screen.width());
    }
    draw_cursor();
    flush();
}

void TerminalRenderer::cursor_changed()
{
    if (!m_started) {
        return;
    }
    if (follow_cursor()) {
        repaint(m_rows, m_columns);
        return;
    }
    draw_cursor();
    note_restore_bytes();
    flush();
}

void TerminalRenderer::bell()
{
    if (!m_started) {
        return;
    }
    m_out.push_back('\a');
    flush();
}

void TerminalRenderer::update_finished() { flush(); }

void TerminalRenderer::flush(bool force)
{
    if (m_out.empty() || (m_screen.updating() && !force)) {
        return;
    }
    if (m_before_write && !m_in_before_write) {
        // The hook may repaint, which calls flush() again; the flag keeps that inner call from
        // running the hook a second time. If an update holds the inner flush back, its bytes stay
        // in m_out and the forced outer call writes them.
        m_in_before_write = true;
        m_before_write();
        m_in_before_write = false;
        if (m_out.empty()) {
            return;  // a repaint wrote it all
        }
    }
    if (!m_sink.may_draw()) {
        // The grid keeps it all; a repaint shows it once the terminal is back.
        m_out.clear();
        return;
    }
    m_sink.write(m_out);
    m_out.clear();
}

}  // namespace quadrix::platform
