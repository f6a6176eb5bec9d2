#pragma once

// The text screen: Height x Width cells of a character byte (code page 437)
// and an attribute byte, and a cursor with a position and a shape. It stands
// for the video memory of the machine; a ScreenObserver, when attached, is
// told of every change before the changing call returns, so that a renderer
// can mirror it at once. Rows and columns count from 0 here.
//
// A screen starts blank, and its cells are made only when one first becomes
// something else: a run that never draws on it (redirected output) neither
// makes nor fills them.

#include <cstdint>
#include <span>
#include <vector>

namespace quadrix::platform {

struct Cell {
    std::uint8_t character = 0x20;
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Hidden, Underline, LowerHalfBlock };

struct CursorState {
    int row = 0;
    int column = 0;
    CursorShape shape = CursorShape::Hidden;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    // Cells [column, column + count) of row changed.
    virtual void cells_changed(int row, int column, int count) = 0;
    // Rows [top, bottom) moved up by one and the last became blanks.
    virtual void scrolled_up(int top, int bottom) = 0;
    virtual void cursor_changed() = 0;
    virtual void bell() = 0;
    // The outermost update of a group of changes has ended.
    virtual void update_finished() {}
};

class CellScreen {
public:
    CellScreen(int height, int width);

    int height() const { return m_height; }
    int width() const { return m_width; }
    const Cell& cell(int row, int column) const
    {
        const std::size_t at = index(row, column);
        return m_cells.empty() ? blank_cell : m_cells[at];
    }
    const CursorState& cursor() const { return m_cursor; }

    // Writes characters from (row, column) on; they must fit in the row. The
    // observer hears only of the cells that changed.
    void write(int row, int column, std::span<const std::uint8_t> characters, std::uint8_t attribute);
    // Rows [top, bottom) become the character in the attribute.
    void fill_rows(int top, int bottom, std::uint8_t character, std::uint8_t attribute);
    // Rows [top, bottom) move up one row; the last becomes blanks.
    void scroll_up(int top, int bottom, std::uint8_t attribute);
    void set_cursor(CursorState cursor);
    void bell();

    void attach(ScreenObserver* observer) { m_observer = observer; }

    // Changes made while an Update lives reach the terminal together, when
    // the outermost one ends.
    class Update {
    public:
        explicit Update(CellScreen& screen) : m_screen(screen) { ++m_screen.m_update_depth; }
        ~Update();
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        CellScreen& m_screen;
    };
    bool updating() const { return m_update_depth > 0; }

private:
    static constexpr Cell blank_cell{};

    std::size_t index(int row, int column) const;
    // The cells, made blank when the screen has none yet.
    std::vector<Cell>& made_cells();

    int m_height;
    int m_width;
    std::vector<Cell> m_cells;
    CursorState m_cursor;
    ScreenObserver* m_observer = nullptr;
    int m_update_depth = 0;
};

}  // namespace quadrix::platform
