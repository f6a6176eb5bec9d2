// The terminal renderer against a real terminal emulator: what libvterm shows
// after reading our bytes must be the cell grid.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <stdexcept>
#include <string>

#include "platform/cell_screen.hpp"
#include "posix/sink.hpp"
#include "terminal/cp437.hpp"
#include "terminal/terminal_renderer.hpp"

namespace {

using quadrix::platform::CellScreen;
using quadrix::platform::CharacterSet;
using quadrix::platform::CursorShape;
using quadrix::platform::TerminalRenderer;
using quadrix::posix::Sink;

std::string utf8(char32_t code_point)
{
    char out[4];
    return {out, quadrix::platform::encode_utf8(code_point, out)};
}

// All that the renderer wrote into the pipe so far; its read end does not block.
std::string drain(int fd)
{
    std::string bytes;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

class RendererOnVterm : public testing::Test {
protected:
    static constexpr int rows = 5;
    static constexpr int columns = 12;

    RendererOnVterm()
    {
        m_vterm = vterm_new(rows, columns);
        vterm_set_utf8(m_vterm, 1);
        m_vscreen = vterm_obtain_screen(m_vterm);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
                auto* self = static_cast<RendererOnVterm*>(user);
                if (prop == VTERM_PROP_CURSORVISIBLE) {
                    self->m_cursor_visible = value->boolean != 0;
                } else if (prop == VTERM_PROP_CURSORSHAPE) {
                    self->m_cursor_shape = value->number;
                }
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(m_vscreen, &callbacks, this);
        vterm_screen_reset(m_vscreen, 1);
        m_renderer.start(rows, columns);
        m_screen.attach(&m_renderer);
    }

    ~RendererOnVterm() override { vterm_free(m_vterm); }

    // Feeds libvterm what the renderer wrote; gives those bytes.
    std::string pump()
    {
        std::string bytes = drain(m_pipe.fds[0]);
        vterm_input_write(m_vterm, bytes.data(), bytes.size());
        return bytes;
    }

    std::string terminal_row(int row) const
    {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            text += utf8(terminal_char(row, column));
        }
        return text;
    }

    char32_t terminal_char(int row, int column) const
    {
        VTermScreenCell cell{};
        vterm_screen_get_cell(m_vscreen, VTermPos{row, column}, &cell);
        return cell.chars[0] == 0 ? U' ' : cell.chars[0];
    }

    std::string grid_row(int row) const
    {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            text += utf8(quadrix::platform::cp437_to_unicode(m_screen.cell(row, column).character));
        }
        return text;
    }

    void expect_terminal_shows_grid()
    {
        pump();
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(terminal_row(row), grid_row(row)) << "row " << row;
        }
    }

    // Two glyphs from the bottom-right cell on, as the terminal's own user
    // might write them.
    void probe_autowrap()
    {
        const std::string bytes = "\x1b[" + std::to_string(rows) + ";" + std::to_string(columns) + "HZW";
        vterm_input_write(m_vterm, bytes.data(), bytes.size());
    }

    VTermPos terminal_cursor() const
    {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &pos);
        return pos;
    }

    void write(int row, int column, const std::string& text)
    {
        m_screen.write(row, column, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0x07);
    }

    // One screenful of consecutive bytes, from this one on (wrapping at 256).
    void write_bytes_from(int first)
    {
        for (int row = 0; row < rows; ++row) {
            std::string text;
            for (int column = 0; column < columns; ++column) {
                text.push_back(static_cast<char>((first + row * columns + column) & 0xFF));
            }
            write(row, 0, text);
        }
    }

    // The renderer writes into it; its read end is not blocking.
    struct Pipe {
        Pipe()
        {
            if (pipe(fds) != 0) {
                throw std::runtime_error("pipe");
            }
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
        }
        ~Pipe()
        {
            close(fds[0]);
            close(fds[1]);
        }
        int fds[2]{};
    };

    Pipe m_pipe;
    Sink m_output{m_pipe.fds[1]};
    CellScreen m_screen{rows, columns};
    TerminalRenderer m_renderer{m_screen, m_output};
    VTerm* m_vterm = nullptr;
    VTermScreen* m_vscreen = nullptr;
    bool m_cursor_visible = true;
    int m_cursor_shape = 0;
};

TEST_F(RendererOnVterm, EveryByteShowsItsGlyphInItsCell)
{
    // 256 bytes do not fit at once: four screens of 60.
    for (int first = 0; first < 256; first += rows * columns) {
        write_bytes_from(first);
        expect_terminal_shows_grid();
    }
}

TEST_F(RendererOnVterm, ScrollingTheWindowLeavesTheLastRowInPlace)
{
    write(4, 0, "labels");
    for (int line = 0; line < 7; ++line) {
        write(3, 0, "line " + std::to_string(line));
        m_screen.scroll_up(0, 4, 0x07);
    }
    expect_terminal_shows_grid();
    EXPECT_EQ(terminal_row(2), grid_row(2));
    EXPECT_EQ(grid_row(2), "line 6      ");
    EXPECT_EQ(terminal_row(4), "labels      ");
}

TEST_F(RendererOnVterm, TheBottomRightCellDoesNotScrollTheTerminal)
{
    write(4, columns - 1, "Z");
    write(0, 0, "top");
    expect_terminal_shows_grid();
}

TEST_F(RendererOnVterm, CursorPositionAndShapes)
{
    m_screen.set_cursor({2, 7, CursorShape::Underline});
    pump();
    EXPECT_TRUE(m_cursor_visible);
    EXPECT_EQ(m_cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(terminal_cursor().row, 2);
    EXPECT_EQ(terminal_cursor().col, 7);

    m_screen.set_cursor({2, 8, CursorShape::LowerHalfBlock});
    pump();
    EXPECT_EQ(m_cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);

    // Drawing cells elsewhere must leave the visible cursor where it was.
    write(0, 0, "abc");
    pump();
    EXPECT_EQ(terminal_cursor().col, 8);

    m_screen.set_cursor({2, 8, CursorShape::Hidden});
    pump();
    EXPECT_FALSE(m_cursor_visible);
}

TEST_F(RendererOnVterm, FinishShowsTheCursorOnItsCell)
{
    m_screen.set_cursor({3, 4, CursorShape::Hidden});
    m_screen.scroll_up(0, 4, 0x07);  // sets a scroll region
    m_renderer.finish();
    pump();
    EXPECT_TRUE(m_cursor_visible);
    EXPECT_EQ(terminal_cursor().row, 3);
    EXPECT_EQ(terminal_cursor().col, 4);
    // With the region reset, a line feed on the last row scrolls it too.
    vterm_input_write(m_vterm, "\x1b[5;1HX\n", 8);
    EXPECT_EQ(terminal_row(3).substr(0, 1), "X");
}

TEST_F(RendererOnVterm, RepaintDrawsTheWholeGridAgain)
{
    write(1, 0, "kept");
    pump();
    vterm_input_write(m_vterm, "\x1b[2J", 4);  // the terminal lost it all
    m_renderer.repaint(rows, columns);
    expect_terminal_shows_grid();
}

// A terminal that wraps at once would scroll on the bottom-right cell; one
// with autowrap off keeps a glyph written past the last column in that cell.
TEST_F(RendererOnVterm, AutowrapIsOffForTheRunAndOnAgainAtTheEnd)
{
    write(0, 0, "top");
    pump();
    probe_autowrap();
    EXPECT_EQ(terminal_row(0), "top         ") << "the terminal scrolled";
    EXPECT_EQ(terminal_row(4), "           W");

    m_renderer.finish();
    pump();
    probe_autowrap();
    EXPECT_EQ(terminal_row(0), std::string(columns, ' ')) << "the user's shell wraps again";
}

TEST_F(RendererOnVterm, TheTakeOverBytes)
{
    CellScreen screen(2, 4);
    Pipe pipe;
    Sink output(pipe.fds[1]);
    TerminalRenderer renderer(screen, output);
    renderer.start(2, 4);
    // Default colours, autowrap off, cursor hidden, cursor keys and keypad
    // in application mode.
    EXPECT_EQ(drain(pipe.fds[0]), "\x1b[0m\x1b[?7l\x1b[?25l\x1b[?1h\x1b=");
}

// Everything the run changed goes back: the region, the cursor on its cell,
// the colours, autowrap, the terminal's own cursor shape, a visible cursor
// and the numeric keypad.
TEST_F(RendererOnVterm, TheRestoreBytesAreWholeAndExact)
{
    m_screen.scroll_up(0, 4, 0x07);
    m_screen.set_cursor({3, 4, CursorShape::LowerHalfBlock});
    pump();
    const std::string restore = "\x1b[r\x1b[4;5H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1l\x1b>";
    EXPECT_EQ(m_renderer.restore_bytes(), restore);
    m_renderer.finish();
    EXPECT_EQ(pump(), restore);
}

TEST_F(RendererOnVterm, TheBellIsItsByte)
{
    pump();
    m_screen.bell();
    EXPECT_EQ(pump(), "\a");
}

// The terminal grew past the grid: whatever it showed outside the grid
// before must go.
TEST_F(RendererOnVterm, ARepaintOnALargerTerminalBlanksTheCellsOutsideTheGrid)
{
    write(1, 0, "kept");
    pump();
    constexpr int terminal_rows = rows + 3;
    constexpr int terminal_columns = columns + 8;
    vterm_set_size(m_vterm, terminal_rows, terminal_columns);
    const std::string before = "\x1b[1;15Ha\x1b[5;20Hb\x1b[6;1Hc\x1b[8;20Hd";
    vterm_input_write(m_vterm, before.data(), before.size());
    m_screen.set_cursor({2, 3, CursorShape::Underline});
    m_renderer.repaint(terminal_rows, terminal_columns);
    expect_terminal_shows_grid();
    for (int row = 0; row < terminal_rows; ++row) {
        for (int column = 0; column < terminal_columns; ++column) {
            if (row >= rows || column >= columns) {
                EXPECT_EQ(terminal_char(row, column), U' ') << "row " << row << " column " << column;
            }
        }
    }
}

TEST_F(RendererOnVterm, KeypadTransmitModeForTheRunOnly)
{
    CellScreen screen(2, 4);
    Pipe pipe;
    Sink output(pipe.fds[1]);
    TerminalRenderer renderer(screen, output);
    const auto written = [&] { return drain(pipe.fds[0]); };
    renderer.start(2, 4);
    EXPECT_NE(written().find("\x1b[?1h\x1b="), std::string::npos);
    EXPECT_NE(renderer.restore_bytes().find("\x1b[?1l\x1b>"), std::string::npos);
    renderer.finish();
    EXPECT_NE(written().find("\x1b[?1l\x1b>"), std::string::npos);
}

TEST_F(RendererOnVterm, AOneRowWindowScrollsWithoutARegion)
{
    write(0, 0, "old text");
    write(4, 0, "labels");
    pump();
    m_screen.scroll_up(0, 1, 0x07);
    const std::string bytes = pump();
    EXPECT_EQ(bytes.find("\x1b[1;1r"), std::string::npos) << "terminals refuse a region of one row";
    expect_terminal_shows_grid();
    EXPECT_EQ(terminal_row(0), std::string(columns, ' '));
}

// The terminal has fewer rows or columns than the grid: it shows the part
// that holds the cursor, and all of it once it is large enough again.
TEST_F(RendererOnVterm, ASmallerTerminalFollowsTheCursor)
{
    for (int row = 0; row < rows; ++row) {
        write(row, 0, "row " + std::to_string(row) + " abcdef");
    }
    pump();
    vterm_input_write(m_vterm, "\x1b[2J", 4);
    m_renderer.repaint(3, 8);  // the grid is 5 x 12
    m_screen.set_cursor({4, 10, CursorShape::Underline});
    pump();
    EXPECT_EQ(terminal_row(0).substr(0, 8), " 2 abcde");
    EXPECT_EQ(terminal_row(2).substr(0, 8), " 4 abcde");
    EXPECT_EQ(terminal_cursor().row, 2);
    EXPECT_EQ(terminal_cursor().col, 7);
    EXPECT_TRUE(m_cursor_visible);

    m_screen.set_cursor({0, 0, CursorShape::Underline});
    pump();
    EXPECT_EQ(terminal_row(0).substr(0, 8), "row 0 ab");
    EXPECT_EQ(terminal_cursor().row, 0);
    EXPECT_EQ(terminal_cursor().col, 0);

    m_renderer.repaint(rows, columns);
    expect_terminal_shows_grid();
}

// A Latin-1 terminal takes each byte for one character; libvterm reads
// UTF-8 alone, so the bytes reach it as the terminal would read them.
class RendererOnLatinTerminal : public RendererOnVterm {
protected:
    std::string pump_as_latin1()
    {
        std::string bytes;
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = read(m_pipe.fds[0], buffer.data(), buffer.size())) > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
        std::string shown;
        for (const char byte : bytes) {
            shown += utf8(static_cast<unsigned char>(byte));
        }
        vterm_input_write(m_vterm, shown.data(), shown.size());
        return bytes;
    }
};

TEST_F(RendererOnLatinTerminal, EachCellIsOneByteInItsOwnColumn)
{
    m_renderer.set_character_set(CharacterSet::Latin1);
    write(0, 0, "d\x82termine");
    write(1, 0, "\x9C\xC4\x9F\xAB\x14!");
    write(2, 0, "\x01\x90t\x82");
    const std::string bytes = pump_as_latin1();
    EXPECT_NE(bytes.find("d\xE9termine"), std::string::npos);
    EXPECT_EQ(bytes.find('\xC3'), std::string::npos) << "no UTF-8";
    EXPECT_EQ(terminal_row(0), "d\u00E9termine   ");
    EXPECT_EQ(terminal_row(1), "\u00A3??\u00BD\u00B6!      ");
    EXPECT_EQ(terminal_row(2), "?\u00C9t\u00E9        ");
}

// Whatever the set, a cell never becomes a byte that acts on the terminal:
// between the renderer's own sequences there is no control code.
TEST_F(RendererOnVterm, NoCharacterSetPassesAControlByteThrough)
{
    for (const CharacterSet set :
         {CharacterSet::Utf8, CharacterSet::Latin1, CharacterSet::Latin9, CharacterSet::Cp437}) {
        SCOPED_TRACE(static_cast<int>(set));
        m_renderer.set_character_set(set);
        std::string bytes;
        for (int first = 0; first < 256; first += rows * columns) {
            write_bytes_from(first);
            m_renderer.repaint(rows, columns);
            bytes += pump();
        }
        const bool latin = set == CharacterSet::Latin1 || set == CharacterSet::Latin9;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i += 2;
                while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) {
                    ++i;
                }
                continue;
            }
            if (byte == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '=' || bytes[i + 1] == '>')) {
                ++i;
                continue;
            }
            ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << i << " is " << int{byte};
            if (latin) {
                ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << i << " is " << int{byte};
            }
        }
    }
}

TEST(RendererSequences, Bytes)
{
    using namespace quadrix::platform::detail;
    const struct {
        void (*emit)(std::string&);
        std::string bytes;
    } cases[] = {
        {[](std::string& s) { append_cup(s, 0, 0); }, "\x1b[1;1H"},
        {[](std::string& s) { append_cup(s, 24, 79); }, "\x1b[25;80H"},
        {[](std::string& s) { append_region(s, 0, 24); }, "\x1b[1;24r"},
        {[](std::string& s) { append_attribute(s, 0x07); }, "\x1b[0m"},
        // Bright white on blue: the PC's blue is ECMA-48's colour 4.
        {[](std::string& s) { append_attribute(s, 0x1F); }, "\x1b[0;1;37;44m"},
        {[](std::string& s) { append_cell_glyph(s, 0x82); }, "\xC3\xA9"},
        {[](std::string& s) { append_cursor_shape(s, CursorShape::Underline); }, "\x1b[4 q\x1b[?25h"},
        {[](std::string& s) { append_cursor_shape(s, CursorShape::LowerHalfBlock); }, "\x1b[2 q\x1b[?25h"},
    };
    for (const auto& test : cases) {
        std::string out;
        test.emit(out);
        EXPECT_EQ(out, test.bytes);
    }
}

}  // namespace
