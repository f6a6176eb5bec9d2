/*
 * Turns changes of the cell grid into terminal sequences, collected in m_out and sent by flush.
 * The observer calls do nothing until start and again after finish; while the grid reports an
 * update in progress their bytes stay queued, in order, until update_finished. The members for
 * colour, region and cursor record what the terminal was last told, so unchanged state is not sent
 * again. Alongside this, a ready-made restore sequence is kept in static buffers for a signal
 * handler to read.
 */
#include "platform/terminal_renderer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/fd_io.hpp"

namespace quadrix::platform {

namespace detail {

namespace {

// Digits come out lowest first and are then emitted backwards: 132 is stored as 2, 3, 1. Zero
// still yields one digit because the loop tests at its end. The value must not be negative.
void append_number(std::string& out, int value)
{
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

void append_cup(std::string& out, int row, int column)
{
    out += "\x1b[";
    append_number(out, row + 1);
    out.push_back(';');
    append_number(out, column + 1);
    out.push_back('H');
}

// Only top needs the 1 added: an exclusive 0-based end equals an inclusive 1-based one. Rows 0 to
// 25 become 1;25.
void append_region(std::string& out, int top, int bottom)
{
    out += "\x1b[";
    append_number(out, top + 1);
    out.push_back(';');
    append_number(out, bottom);
    out.push_back('r');
}

// Bits 0 to 2 are the foreground, bit 3 is bold and bits 4 to 6 are the background; bit 7 is
// ignored. The leading 0 clears a bold left from before. For example, 1Eh gives 0;1;33;44.
// Attribute 07h uses the terminal's own default colours instead of 37;40.
void append_attribute(std::string& out, std::uint8_t attribute)
{
    if (attribute == 0x07) {
        out += "\x1b[0m";
        return;
    }
    // The PC's colour order (blue first) against ECMA-48's (red first).
    static constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
    out += "\x1b[0;";
    if ((attribute & 0x08) != 0) {
        out += "1;";
    }
    append_number(out, 30 + ansi[attribute & 0x07]);
    out.push_back(';');
    append_number(out, 40 + ansi[(attribute >> 4) & 0x07]);
    out.push_back('m');
}

void append_cell_glyph(std::string& out, std::uint8_t character)
{
    std::array<char, 4> utf8{};
    const std::size_t size = encode_utf8(cp437_to_unicode(character), utf8.data());
    out.append(utf8.data(), size);
}

void append_cursor_shape(std::string& out, CursorShape shape)
{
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

// Two buffers, so a signal never reads one half written.
std::array<std::array<char, 64>, 2> g_restore{};
std::array<std::size_t, 2> g_restore_size{};
// Index of the buffer to read, or -1 when there is nothing to give back.
std::atomic<int> g_restore_current{-1};

}  // namespace

TerminalRenderer::TerminalRenderer(const CellScreen& screen, int fd) : m_screen(screen), m_fd(fd) {}

const char* TerminalRenderer::restore_sequence(std::size_t& size)
{
    // Loaded once, so that the size and the bytes come from the same buffer.
    const int current = g_restore_current.load();
    if (current < 0) {
        size = 0;
        return nullptr;
    }
    size = g_restore_size[static_cast<std::size_t>(current)];
    return g_restore[static_cast<std::size_t>(current)].data();
}

// The region is reset before the cursor is placed, because resetting it moves the cursor home. The
// position is held inside the terminal, which may be smaller than the grid. With three-digit
// coordinates the sequence takes 33 bytes, well within the buffer's 64.
void TerminalRenderer::note_restore_sequence()
{
    std::string out = "\x1b[r";
    const CursorState& cursor = m_screen.cursor();
    detail::append_cup(out, std::min(cursor.row, m_rows - 1), std::min(cursor.column, m_columns - 1));
    out += "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
    // Writes the buffer not in use: -1 and 1 lead to 0, and 0 leads to 1. The index is stored
    // last, once bytes and size are complete.
    const int next = g_restore_current.load() == 0 ? 1 : 0;
    auto& buffer = g_restore[static_cast<std::size_t>(next)];
    const std::size_t size = std::min(out.size(), buffer.size());
    std::memcpy(buffer.data(), out.data(), size);
    g_restore_size[static_cast<std::size_t>(next)] = size;
    g_restore_current.store(next);
}

bool TerminalRenderer::same_size_as_grid() const
{
    return m_rows == m_screen.height() && m_columns == m_screen.width();
}

void TerminalRenderer::start(int terminal_rows, int terminal_columns)
{
    m_started = true;
    m_rows = terminal_rows;
    m_columns = terminal_columns;
    m_out += "\x1b[0m\x1b[?7l\x1b[?25l";
    m_attribute = 0x07;
    m_cursor_visible = false;
    m_cursor_shape = CursorShape::Hidden;
    m_region_top = m_region_bottom = -1;
    note_restore_sequence();
    flush();
}

void TerminalRenderer::repaint(int terminal_rows, int terminal_columns)
{
    m_rows = terminal_rows;
    m_columns = terminal_columns;
    m_out += "\x1b[r\x1b[0m\x1b[2J\x1b[?7l";
    m_attribute = 0x07;
    // The region was just reset, so forgetting it makes the next scroll set it again.
    m_region_top = m_region_bottom = -1;
    for (int row = 0; row < std::min(m_rows, m_screen.height()); ++row) {
        draw_cells(row, 0, m_screen.width());
    }
    // Recorded as hidden so that draw_cursor sends both shape and visibility again if the cursor
    // is to be seen.
    m_cursor_shape = CursorShape::Hidden;
    m_cursor_visible = false;
    m_out += "\x1b[?25l";
    draw_cursor();
    flush();
}

void TerminalRenderer::finish()
{
    if (!m_started) {
        return;
    }
    m_started = false;
    note_restore_sequence();
    std::size_t size = 0;
    const char* bytes = restore_sequence(size);
    m_out.append(bytes, size);
    // Forced, since the run may end in the middle of an update. The index goes to -1 only
    // afterwards, so a signal before that still finds the restore bytes.
    flush(true);
    g_restore_current.store(-1);
}

void TerminalRenderer::draw_cells(int row, int column, int count)
{
    if (row >= m_rows || column >= m_columns) {
        return;  // off a terminal smaller than the grid
    }
    // With 80 columns, five cells from column 78 are cut to two. Without the cut, the surplus
    // would overwrite the last column, as autowrap is off.
    count = std::min(count, m_columns - column);
    detail::append_cup(m_out, row, column);
    for (int i = 0; i < count; ++i) {
        const Cell& cell = m_screen.cell(row, column + i);
        if (cell.attribute != m_attribute) {
            detail::append_attribute(m_out, cell.attribute);
            m_attribute = cell.attribute;
        }
        detail::append_cell_glyph(m_out, cell.character);
    }
}

// The position is sent whenever the cursor is visible, because drawing cells moves the terminal's
// cursor; the shape is sent only when it changed or the cursor was hidden. Call it after drawing,
// not before. A cursor outside the terminal is hidden.
void TerminalRenderer::draw_cursor()
{
    const CursorState& cursor = m_screen.cursor();
    const bool visible = cursor.shape != CursorShape::Hidden && cursor.row < m_rows && cursor.column < m_columns;
    if (visible) {
        detail::append_cup(m_out, cursor.row, cursor.column);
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
    draw_cells(row, column, count);
    draw_cursor();
    flush();
}

void TerminalRenderer::scrolled_up(int top, int bottom)
{
    if (!m_started) {
        return;
    }
    // A line feed scrolls correctly only if the grid's rows are the terminal's rows; at any other
    // size everything is drawn again.
    if (!same_size_as_grid()) {
        repaint(m_rows, m_columns);
        return;
    }
    if (top != m_region_top || bottom != m_region_bottom) {
        detail::append_region(m_out, top, bottom);
        m_region_top = top;
        m_region_bottom = bottom;
    }
    // Needed even when the region is unchanged: a line feed scrolls only from the region's bottom
    // row, and setting a region moves the cursor home.
    detail::append_cup(m_out, bottom - 1, 0);
    m_out.push_back('\n');
    // The terminal blanks the new row in its current colours; draw it when
    // those are not the row's.
    const Cell& first = m_screen.cell(bottom - 1, 0);
    // The first cell stands for the whole row, so skipping the draw relies on the new row being
    // blank in a single attribute.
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
    draw_cursor();
    // Refreshed even while output is held back, so a signal during an update finds the current
    // cursor position.
    note_restore_sequence();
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

// The grid must no longer report an update by now, or flush keeps the bytes queued.
void TerminalRenderer::update_finished() { flush(); }

void TerminalRenderer::flush(bool force)
{
    if (m_out.empty() || (m_screen.updating() && !force)) {
        return;
    }
    (void)write_all(m_fd, m_out.data(), m_out.size());
    // Counts bytes handed to write_all, whatever its result.
    m_bytes_written += m_out.size();
    ++m_writes;
    m_out.clear();
}

}  // namespace quadrix::platform
