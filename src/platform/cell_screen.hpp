#pragma once

// The text screen: Height x Width cells of a character byte (code page 437)
// and an attribute byte, and a cursor with a position and a shape. It stands
// for the video memory of the machine; a ScreenObserver, when attached, is
// told of every change before the changing call returns, so that a renderer
// can mirror it at once. Rows and columns count from 0 here.
//
// A row's cells are made only when one of them first stops being blank, and
// a row blanked again drops them: a screen that is drawn on little (the
// hidden one of a redirected run) costs little to clear and to scroll.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace quadrix::platform {

// A display's size in cells, as it tells it; 80 x 25 for a display that
// tells none, or when there is no display.
struct DisplaySize {
    int rows = 25;
    int columns = 80;

    // The size a display answered, either extent 0 or less for no answer.
    static constexpr DisplaySize answered(int rows, int columns)
    {
        return rows > 0 && columns > 0 ? DisplaySize{rows, columns} : DisplaySize{};
    }
};

// The grid's extent for a display of that many rows or columns: it holds
// 1 to 255 of each, whatever the display.
constexpr int grid_extent(int cells) { return std::clamp(cells, 1, 255); }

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
    // The grid for a display of that size.
    explicit CellScreen(DisplaySize display) : CellScreen(grid_extent(display.rows), grid_extent(display.columns)) {}

    int height() const { return m_height; }
    int width() const { return m_width; }
    const Cell& cell(int row, int column) const
    {
        assert_inside(row, column);
        const std::vector<Cell>& cells = m_rows[static_cast<std::size_t>(row)];
        return cells.empty() ? blank_cell : cells[static_cast<std::size_t>(column)];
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

    void assert_inside([[maybe_unused]] int row, [[maybe_unused]] int column) const
    {
        assert(row >= 0 && row < m_height && column >= 0 && column < m_width);
    }
    // The cells of a row, made blank when it has none yet.
    std::vector<Cell>& made_row(int row);
    // Row becomes the cell throughout.
    void fill_row(int row, Cell cell);

    int m_height;
    int m_width;
    std::vector<std::vector<Cell>> m_rows;  // an empty row is all blanks
    CursorState m_cursor;
    ScreenObserver* m_observer = nullptr;
    int m_update_depth = 0;
};

}  // namespace quadrix::platform
