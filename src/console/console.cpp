/*
 * Prints text either into a window of the cell grid or to redirected standard output, as the
 * state's OutputRedirected flag decides. Printed items are first fitted to the line, then pass
 * through PutText to the cells or to write_redirected, while line ends go through line_end. Rows
 * and columns in the state count from 1 and the screen's from 0, hence the subtractions at each
 * screen call. The cursor column may stand one past the width, which marks a full line whose wrap
 * is still to come.
 */
#include "console/console.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>

namespace quadrix::console {

namespace {

constexpr std::uint8_t blank = 0x20;

// The span borrows the text's bytes, so the text must outlive its use.
std::span<const std::uint8_t> bytes_of(Text text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Console::Console(platform::Platform platform) : m_platform(platform)
{
    auto& screen = m_platform.screen;
    // The grid holds 1 to 255 of each, as a byte of the state does.
    m_state.Width = static_cast<std::uint8_t>(screen.width());
    m_state.Height = static_cast<std::uint8_t>(screen.height());
    m_state.WindowTop = 1;
    // A one-line screen keeps a one-line window rather than none.
    m_state.WindowBottom = static_cast<std::uint8_t>(std::max(1, m_state.Height - 1));
    // The screen's cursor may stand below the window: with 25 rows the window ends at row 24, and
    // a cursor found on row 25 starts at 24.
    m_state.CursorRow = std::min(screen.cursor().row + 1, static_cast<int>(m_state.WindowBottom));
    m_state.CursorColumn = screen.cursor().column + 1;
    m_state.TextAttribute = 0x07;
    m_state.OutputRedirected = !m_platform.handles.output_is_console();
    m_state.InputRedirected = !m_platform.handles.input_is_console();
    m_state.RedirectedColumn = 1;
}

// ---------------------------------------------------------------- printing

void Console::ClearScreen()
{
    // The end row is exclusive, so a window of rows 1 to 24 is passed as 0 and 24.
    m_platform.screen.fill_rows(m_state.WindowTop - 1, m_state.WindowBottom, blank, m_state.TextAttribute);
    draw_label_line();
    m_state.CursorRow = m_state.WindowTop;
    m_state.CursorColumn = 1;
    place_cursor(platform::CursorShape::Hidden);
}

void Console::PrintText(Text text, PrintEnd end) { print_item(text, end); }

// The trailing space belongs to the item, so it counts when the line's room is checked.
void Console::PrintNumber(std::int16_t value, PrintEnd end) { print_item(NumberText(value) + " ", end); }

void Console::PrintNumber(double value, PrintEnd end) { print_item(NumberText(value) + " ", end); }

int Console::CurrentColumn() const
{
    return m_state.OutputRedirected ? m_state.RedirectedColumn : m_state.CursorColumn;
}

// With 80 columns and the cursor at column 75, 74 are used: 6 characters fit, 7 do not. A
// redirected column can run past the width, and then not even an empty item fits.
bool Console::has_room(int characters) const
{
    const int used = CurrentColumn() - 1;
    return used <= m_state.Width && characters <= m_state.Width - used;
}

void Console::print_item(Text item, PrintEnd end)
{
    // An item too long for the rest of the line moves whole to the next one. At column 1 a new
    // line would gain nothing, so there an overlong item is simply started.
    if (!has_room(static_cast<int>(item.size())) && CurrentColumn() > 1) {
        NewLine();
    }
    PutText(item);
    switch (end) {
    case PrintEnd::Semicolon:
        break;
    case PrintEnd::EndOfLine:
        NewLine();
        break;
    case PrintEnd::Comma: {
        const int used = CurrentColumn() - 1;
        // The pad runs from 1 to zone_width: a column already at the start of a zone skips that
        // whole zone.
        const int pad = zone_width - used % zone_width;
        // The next zone is taken only when all of it is still on the line.
        if (!has_room(pad + zone_width)) {
            if (used > 0) {
                NewLine();
            }
        } else {
            for (int i = 0; i < pad; ++i) {
                PutChar(blank);
            }
        }
        break;
    }
    }
}

// ------------------------------------------------------- the lower writes

void Console::PutText(Text text)
{
    if (text.empty()) {
        return;
    }
    if (m_state.OutputRedirected) {
        write_redirected(bytes_of(text), true);
        return;
    }
    // On 80 columns, three characters from column 78 fit and leave the cursor at 81; a fourth
    // sends the text through screen_char, which wraps it.
    const bool fits = m_state.CursorColumn - 1 + static_cast<int>(text.size()) <= m_state.Width;
    const bool printable =
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x20; });
    if (fits && printable) {
        // One run of cells, one placement of the cursor.
        m_platform.screen.write(m_state.CursorRow - 1, m_state.CursorColumn - 1, bytes_of(text), m_state.TextAttribute);
        m_state.CursorColumn += static_cast<int>(text.size());
    } else {
        for (char c : text) {
            screen_char(static_cast<std::uint8_t>(c));
        }
    }
    place_cursor(platform::CursorShape::Hidden);
}

void Console::PutChar(std::uint8_t byte)
{
    if (m_state.OutputRedirected) {
        const std::array<std::uint8_t, 1> one{byte};
        write_redirected(one, true);
        return;
    }
    screen_char(byte);
    place_cursor(platform::CursorShape::Hidden);
}

// Leaves the cursor where it is; the caller keeps the bytes within the row.
void Console::write_cells(int row, int column, Text bytes)
{
    assert(row >= m_state.WindowTop && row <= m_state.WindowBottom);
    m_platform.screen.write(row - 1, column - 1, bytes_of(bytes), m_state.TextAttribute);
}

// Changes the state only: the screen shows the new position at the next place_cursor.
void Console::move_cursor(int row, int column)
{
    assert(row >= m_state.WindowTop && row <= m_state.WindowBottom);
    assert(column >= 1 && column <= m_state.Width + 1);
    m_state.CursorRow = row;
    m_state.CursorColumn = column;
}

void Console::scroll_window_up()
{
    m_platform.screen.scroll_up(m_state.WindowTop - 1, m_state.WindowBottom, m_state.TextAttribute);
}

void Console::NewLine()
{
    if (m_state.OutputRedirected) {
        line_end(true, RowAdvance::None);
    } else {
        line_end(false, RowAdvance::Scroll);
    }
}

// The screen's row advances even when output is redirected, but the window never scrolls: on the
// bottom row the cursor just returns to column 1.
void Console::report_line_end() { line_end(m_state.OutputRedirected, RowAdvance::NoScroll); }

void Console::end_entry(Text text)
{
    // The entry is copied to redirected output only when it did not itself come from redirected
    // input.
    if (m_state.OutputRedirected && !m_state.InputRedirected) {
        PutText(text);
    }
    line_end(m_state.OutputRedirected, RowAdvance::Scroll);
}

void Console::put_report_text(Text text)
{
    if (m_state.OutputRedirected) {
        PutText(text);
        return;
    }
    // Control bytes are taken out before PutText, which would write them as cells. "AB\r\nCD"
    // prints AB, returns to column 1, goes down a row without scrolling and prints CD.
    for (;;) {
        const std::size_t control = text.find_first_of("\r\n");
        PutText(text.substr(0, control));
        if (control == Text::npos) {
            return;
        }
        if (text[control] == '\r') {
            m_state.CursorColumn = 1;
        } else {
            line_end(false, RowAdvance::NoScroll);
        }
        text.remove_prefix(control + 1);
    }
}

void Console::line_end(bool to_output, RowAdvance screen)
{
    // CR and LF are sent as unprinted bytes, so the column is not advanced by them and is set back
    // to 1 here.
    if (to_output) {
        write_redirected(0x0D);
        write_redirected(0x0A);
        m_state.RedirectedColumn = 1;
    }
    if (screen != RowAdvance::None) {
        next_row(screen == RowAdvance::Scroll);
        place_cursor(platform::CursorShape::Hidden);
    }
}

void Console::next_row(bool scroll)
{
    m_state.CursorColumn = 1;
    if (m_state.CursorRow < m_state.WindowBottom) {
        ++m_state.CursorRow;
        return;
    }
    // Without scrolling, further text overwrites the bottom row.
    m_state.CursorRow = m_state.WindowBottom;
    if (scroll) {
        m_platform.screen.scroll_up(m_state.WindowTop - 1, m_state.WindowBottom, m_state.TextAttribute);
    }
}

void Console::screen_char(std::uint8_t byte)
{
    // The wrap waits for the next byte, so a text that exactly fills the bottom row does not
    // scroll the window.
    if (m_state.CursorColumn > m_state.Width) {
        next_row(true);
    }
    const std::array<std::uint8_t, 1> cell{byte};
    m_platform.screen.write(m_state.CursorRow - 1, m_state.CursorColumn - 1, cell, m_state.TextAttribute);
    ++m_state.CursorColumn;
}

void Console::write_redirected(std::span<const std::uint8_t> bytes, bool printed)
{
    // A failure does not end the text. If the third of five bytes fails, three were tried and two
    // are counted; the handler runs, the third is counted when it returns, and the loop goes on
    // with the last two. Each call must try at least one byte, or the loop would not advance.
    while (!bytes.empty()) {
        std::optional<platform::OutputFailure> failure;
        const std::size_t tried = m_platform.handles.write_output(bytes, failure);
        bytes = bytes.subspan(tried);
        // The failed byte counts once its failure has been heard.
        const std::size_t handed_over = failure ? tried - 1 : tried;
        if (printed) {
            m_state.RedirectedColumn += static_cast<int>(handed_over);
        }
        if (failure) {
            if (m_device_failure) {
                m_device_failure(*failure);
            }
            if (printed) {
                ++m_state.RedirectedColumn;
            }
        }
    }
}

void Console::write_redirected(std::uint8_t byte)
{
    const std::array<std::uint8_t, 1> one{byte};
    write_redirected(one, false);
}

// ------------------------------------------------------------- the cursor

void Console::place_cursor(platform::CursorShape shape)
{
    // A full line keeps the cursor after its last cell; the screen shows it
    // on that last cell.
    const int column = std::min(m_state.CursorColumn, static_cast<int>(m_state.Width));
    m_platform.screen.set_cursor({m_state.CursorRow - 1, column - 1, shape});
}

void Console::show_cursor(platform::CursorShape shape) { place_cursor(shape); }

void Console::hide_cursor() { place_cursor(platform::CursorShape::Hidden); }

void Console::bell()
{
    if (m_state.OutputRedirected) {
        write_redirected(0x07);  // not printed: the column stays
        return;
    }
    m_platform.screen.bell();
}

// -------------------------------------------------- the label line, the end

void Console::set_function_key_labels(bool on)
{
    m_state.function_key_labels = on;
    draw_label_line();
}

// Redrawn after each clearing and each switch of the labels; with the labels off the row is left
// blank.
void Console::draw_label_line()
{
    if (m_state.Height <= m_state.WindowBottom) {
        return;  // no row outside the window
    }
    const int row = m_state.Height - 1;
    m_platform.screen.fill_rows(row, row + 1, blank, m_state.TextAttribute);
    if (!m_state.function_key_labels) {
        return;
    }
    // Ten fields of eight columns, each opening with its key's number.
    for (int key = 1; key <= 10; ++key) {
        const int column = (key - 1) * 8;
        const std::string label = std::to_string(key);
        // A number is drawn only when it fits whole: on 40 columns key 5 stands at column 32, and
        // key 6, due at 40, ends the loop.
        if (column + static_cast<int>(label.size()) > m_state.Width) {
            break;
        }
        m_platform.screen.write(row, column, bytes_of(label), m_state.TextAttribute);
    }
}

// Blanks the label row, if there is one, and makes the cursor visible at its present place; the
// window's text stays.
void Console::give_back_screen()
{
    if (m_state.Height > m_state.WindowBottom) {
        const int row = m_state.Height - 1;
        m_platform.screen.fill_rows(row, row + 1, blank, m_state.TextAttribute);
    }
    place_cursor(platform::CursorShape::Underline);
}

}  // namespace quadrix::console
