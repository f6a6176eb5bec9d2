#pragma once

// Mirrors the cell screen on a terminal with ECMA-48 sequences, at once, one
// write per change. It never passes program text through raw: every cell is
// drawn as its code-page-437 character in the terminal's character set, UTF-8
// unless told otherwise.
//
// The sequences it emits, our whole contract with the terminal:
//
//   CSI r ; c H     CUP      cursor to row r, column c (1-based)
//   CSI t ; b r     DECSTBM  scroll region rows t..b (moves the cursor home)
//   CSI r           DECSTBM  scroll region reset to the whole screen
//   LF              (at the region's bottom row) scrolls the region up one row
//   CSI 2 J         ED       erase the whole screen, when repainting
//   CSI 0 m         SGR      default colours: attribute 07h
//   CSI 3x;4x m     SGR      other attributes: foreground, background, bold
//   CSI ? 7 l / h   DECAWM   autowrap off for the run, on again at the end
//   CSI ? 25 l / h  DECTCEM  cursor hidden while printing / shown
//   CSI 4 SP q      DECSCUSR steady underline: overwrite mode
//   CSI 2 SP q      DECSCUSR steady block: insert mode (no terminal has a
//                            lower-half block)
//   CSI 0 SP q      DECSCUSR the terminal's default cursor, at the end
//   CSI ? 1 h / l   DECCKM   cursor keys in application mode / back
//   ESC = / ESC >   DECKPAM  keypad transmit (application) mode / numeric
//   BEL                      the bell
//
// A terminal smaller than the grid shows the part that holds the cursor;
// one larger than the grid has its other cells blanked at start.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/cell_screen.hpp"
#include "terminal/charset.hpp"
#include "terminal/terminal_sink.hpp"

namespace quadrix::platform {

namespace detail {

void append_cup(std::string& out, int row, int column);     // 0-based in
void append_region(std::string& out, int top, int bottom);  // rows [top, bottom)
void append_attribute(std::string& out, std::uint8_t attribute);
void append_cell_glyph(std::string& out, std::uint8_t character, CharacterSet set = CharacterSet::Utf8);
void append_cursor_shape(std::string& out, CursorShape shape);

}  // namespace detail

class TerminalRenderer final : public ScreenObserver {
public:
    // Every byte goes to the sink, which outlives the renderer.
    TerminalRenderer(const CellScreen& screen, TerminalSink& sink);

    // Takes over the terminal: its size now, default colours, no autowrap,
    // keypad transmit mode, the cursor hidden.
    void start(int terminal_rows, int terminal_columns);
    // Draws the whole grid again, for a terminal of this size.
    void repaint(int terminal_rows, int terminal_columns);
    // The last restore bytes: region, colours, wrap, keypad, a visible
    // default cursor on the grid cursor's cell. Written at once, unless the
    // sink keeps them to write on its own way out.
    void finish();

    // The terminal's character set, for every cell drawn from now on.
    void set_character_set(CharacterSet set) { m_character_set = set; }

    // Runs before each write, so that a stop's continue is answered first.
    void before_write(std::function<void()> hook) { m_before_write = std::move(hook); }

    // The bytes that give the terminal back now.
    std::string restore_bytes() const;

    void cells_changed(int row, int column, int count) override;
    void scrolled_up(int top, int bottom) override;
    void cursor_changed() override;
    void bell() override;
    void update_finished() override;

private:
    void draw_cells(int row, int column, int count);
    void draw_cursor();
    void note_restore_bytes();
    void flush(bool force = false);
    bool same_size_as_grid() const;
    // Moves the shown part of the grid so that it holds the cursor; true
    // when it moved.
    bool follow_cursor();

    const CellScreen& m_screen;
    TerminalSink& m_sink;
    CharacterSet m_character_set = CharacterSet::Utf8;
    std::function<void()> m_before_write;
    bool m_in_before_write = false;
    int m_rows = 0;
    int m_columns = 0;
    int m_top = 0;   // the grid row on the terminal's first row
    int m_left = 0;  // the grid column on the terminal's first column
    std::string m_out;
    int m_region_top = -1;
    int m_region_bottom = -1;
    int m_attribute = -1;  // the SGR state of the terminal, -1 unknown
    bool m_cursor_visible = false;
    CursorShape m_cursor_shape = CursorShape::Hidden;
    bool m_started = false;
};

}  // namespace quadrix::platform
