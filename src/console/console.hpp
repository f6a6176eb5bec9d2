#pragma once

// The text console that everything prints through: the cursor, the text
// window of lines 1 to Height - 1, the placement rules of print items, and
// redirected standard output. Lines and columns count from 1 here, as the
// user counts them; the cell screen below counts from 0.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/number_text.hpp"
#include "platform/platform.hpp"

namespace quadrix::console {

// A text: bytes of code page 437.
using Text = std::string_view;

enum class PrintEnd : std::uint8_t { Semicolon, Comma, EndOfLine };

struct ConsoleState {
    std::uint8_t Width = 80;
    std::uint8_t Height = 25;
    std::uint8_t WindowTop = 1;
    std::uint8_t WindowBottom = 24;
    int CursorRow = 1;
    int CursorColumn = 1;  // up to Width + 1: the line is full
    std::uint8_t TextAttribute = 0x07;
    bool OutputRedirected = false;
    bool InputRedirected = false;
    int RedirectedColumn = 1;
    bool function_key_labels = false;  // the key-number line on row Height
};

class Console {
public:
    // The zone width of Comma.
    static constexpr int zone_width = 14;

    explicit Console(platform::Platform platform);

    void ClearScreen();
    void PrintText(Text text, PrintEnd end);
    void PrintNumber(std::int16_t value, PrintEnd end);
    void PrintNumber(double value, PrintEnd end);
    void PutText(Text text);
    void PutChar(std::uint8_t byte);
    void NewLine();
    int CurrentColumn() const;

    // Ends a line of the fatal report: column 1 of the next line without
    // scrolling, and a line end on redirected output.
    void report_line_end();
    // Ends an entry: the line typed at the keyboard goes to redirected output
    // too, and its line end to both the output and the screen.
    void end_entry(Text text);
    // Writes a text of the frame, whose CR and LF move the cursor on the
    // screen as the console device moves it, without scrolling.
    void put_report_text(Text text);

    // The line entry draws its own cells: cells of the window, a move of the
    // console's cursor and a scroll of the window.
    void write_cells(int row, int column, Text bytes);
    void move_cursor(int row, int column);
    void scroll_window_up();

    // Shows the cursor on its cell, in this shape, for the line entry.
    void show_cursor(platform::CursorShape shape);
    // Hides the cursor on its cell again.
    void hide_cursor();
    // The bell is a byte written to the console: on redirected output it is
    // the byte 07h among the others, on the screen the terminal's bell.
    void bell();

    void set_function_key_labels(bool on);
    // Draws row Height as the function-key labels or blanks.
    void draw_label_line();
    // The screen at the end of the run: row Height blanked, the cursor shown
    // on its cell in the shape the terminal started with.
    void give_back_screen();

    // Who hears of a byte that redirected output did not take.
    void on_device_failure(std::function<void(platform::OutputFailure)> handler)
    {
        m_device_failure = std::move(handler);
    }

    const ConsoleState& state() const { return m_state; }

    // Changes to the screen made while a Batch lives reach the terminal
    // together, when the outermost one ends.
    class Batch {
    public:
        explicit Batch(Console& console) : m_update(console.m_platform.screen) {}

    private:
        platform::CellScreen::Update m_update;
    };

private:
    // What a line end does on the screen.
    enum class RowAdvance : std::uint8_t { None, Scroll, NoScroll };

    void print_item(Text item, PrintEnd end);
    bool has_room(int characters) const;
    // Every line end: CR LF to redirected output when asked, then the row
    // advance on the screen.
    void line_end(bool to_output, RowAdvance screen);
    // Column 1 of the next row; at the window's bottom row the window
    // scrolls, or the cursor stays on that row.
    void next_row(bool scroll);
    void screen_char(std::uint8_t byte);
    // Bytes to redirected output, each failure heard as it comes; printed
    // ones move the redirected column.
    void write_redirected(std::span<const std::uint8_t> bytes, bool printed);
    void write_redirected(std::uint8_t byte);
    void place_cursor(platform::CursorShape shape);

    platform::Platform m_platform;
    ConsoleState m_state;
    std::function<void(platform::OutputFailure)> m_device_failure;
};

}  // namespace quadrix::console
