#pragma once

// Mirrors the cell screen on a terminal with ECMA-48 sequences, at once, one
// write per change. It never passes program text through raw: every cell is
// drawn as the UTF-8 of its code-page-437 character.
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
//   BEL                      the bell

#include <cstdint>
#include <string>

#include "platform/cell_screen.hpp"

namespace quadrix::platform {

namespace detail {

void append_cup(std::string& out, int row, int column);     // 0-based in
void append_region(std::string& out, int top, int bottom);  // rows [top, bottom)
void append_attribute(std::string& out, std::uint8_t attribute);
void append_cell_glyph(std::string& out, std::uint8_t character);
void append_cursor_shape(std::string& out, CursorShape shape);

}  // namespace detail

class TerminalRenderer final : public ScreenObserver {
public:
    TerminalRenderer(const CellScreen& screen, int fd);

    // Takes over the terminal: its size now, default colours, no autowrap,
    // the scroll region, the cursor hidden.
    void start(int terminal_rows, int terminal_columns);
    // Draws the whole grid again, for a terminal of this size.
    void repaint(int terminal_rows, int terminal_columns);
    // Gives the terminal back: region, colours, wrap, a visible default
    // cursor on the grid cursor's cell.
    void finish();

    // The bytes that give the terminal back, for a path that may not
    // allocate (a fatal signal). Kept up to date with the cursor.
    static const char* restore_sequence(std::size_t& size);

    void cells_changed(int row, int column, int count) override;
    void scrolled_up(int top, int bottom) override;
    void cursor_changed() override;
    void bell() override;
    void update_finished() override;

    // All bytes written so far, for the benchmarks.
    std::uint64_t bytes_written() const { return m_bytes_written; }
    std::uint64_t writes() const { return m_writes; }

private:
    void draw_cells(int row, int column, int count);
    void draw_cursor();
    void note_restore_sequence();
    void flush(bool force = false);
    bool same_size_as_grid() const;

    const CellScreen& m_screen;
    int m_fd;
    int m_rows = 0;
    int m_columns = 0;
    std::string m_out;
    int m_region_top = -1;
    int m_region_bottom = -1;
    int m_attribute = -1;  // the SGR state of the terminal, -1 unknown
    bool m_cursor_visible = false;
    CursorShape m_cursor_shape = CursorShape::Hidden;
    bool m_started = false;
    std::uint64_t m_bytes_written = 0;
    std::uint64_t m_writes = 0;
};

}  // namespace quadrix::platform
