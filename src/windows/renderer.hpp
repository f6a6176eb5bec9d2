#pragma once

// The cell screen drawn through the console's cell buffer.

#include <windows.h>

#include "platform/cell_screen.hpp"

namespace quadrix::windows {

// Mirrors the cell screen in the console's cell buffer at once, from the
// top left of its window: each cell as the Unicode character of its code
// page 437 byte with its attribute byte unchanged (WriteConsoleOutputW),
// scrolling with ScrollConsoleScreenBufferW, the cursor by
// SetConsoleCursorPosition and its shape as a size (SetConsoleCursorInfo).
class Renderer final : public platform::ScreenObserver {
public:
    Renderer(const platform::CellScreen& screen, HANDLE console);

    // The whole grid drawn, as at start and after a resize.
    void repaint();
    // The cursor's look as it was, at every end.
    void finish();

    void cells_changed(int row, int column, int count) override;
    void scrolled_up(int top, int bottom) override;
    void cursor_changed() override;
    void bell() override;

private:
    COORD origin() const;

    const platform::CellScreen& m_screen;
    HANDLE m_console;
};

}  // namespace quadrix::windows
