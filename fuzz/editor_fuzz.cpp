// The line editor under any stream of key presses, on screens from 10 x 3 to
// 80 x 25, so that the line wraps and the window scrolls. The entry itself
// reads the keys, from the memory platform's script, typed ahead or not.
//
// The input: width (10 + b % 71), height (3 + b % 23), flags (bit 0: the
// key-number line shown; bits 1-5: empty lines printed before the prompt),
// prompt length, then two bytes a key: a kind and an argument. The kind's low
// two bits choose a character key (0, 1: the argument is its code), a named
// key (2: argument % 25 is the NamedKey, kind bits 2-4 its modifiers) or Alt
// with a character (3); bit 7 has the key typed ahead.
//
// On the screen, each Enter must leave the line drawn from its start cell,
// wrapped at the width, wherever those cells are still on the screen, at
// most 255 long, and the console's cursor on one of the line's cells within
// the window. A refused key (a beep) must leave the line as it was: no cell
// changes in the redraw that follows the beep.

#include <string>
#include <vector>

#include "app/line_editor.hpp"
#include "app/number_entry.hpp"
#include "ending_services.hpp"
#include "fuzz_support.hpp"
#include "memory/memory_platform.hpp"

namespace quadrix::fuzz::detail {
namespace {

using app::EntryLine;
using platform::KeyPress;
using platform::MemoryPlatform;

// Counts the scrolls of the window, each of which moves the entry's start
// row up by one, and checks that the redraw after a beep changes no cell.
class ScreenWatch final : public platform::ScreenObserver {
public:
    int scrolls() const { return m_scrolls; }
    void reset() { m_scrolls = 0; }

private:
    void cells_changed(int row, int column, int count) override
    {
        QUADRIX_FUZZ_CHECK(!m_after_beep, "after a beep, " + std::to_string(count) + " cells changed on row " +
                                              std::to_string(row + 1) + " from column " + std::to_string(column + 1));
    }
    void scrolled_up(int, int) override
    {
        QUADRIX_FUZZ_CHECK(!m_after_beep, "after a beep, the window scrolled");
        ++m_scrolls;
    }
    void cursor_changed() override {}
    void bell() override { m_after_beep = true; }
    // The entry draws the line once after each key, as one update.
    void update_finished() override { m_after_beep = false; }

    int m_scrolls = 0;
    bool m_after_beep = false;
};

struct ScriptedKey {
    KeyPress key;
    bool typed_ahead;
};

struct Script {
    int width = 80;
    int height = 25;
    bool labels = false;
    int empty_lines = 0;
    std::size_t prompt_length = 0;
    std::vector<ScriptedKey> keys;
};

KeyPress key_of(std::uint8_t kind, std::uint8_t argument)
{
    switch (kind & 3) {
    case 2:
        return KeyPress::named(static_cast<platform::NamedKey>(argument % 25),
                               static_cast<platform::Modifier>((kind >> 2) & 7));
    case 3:
        return KeyPress::alt(argument);
    default:
        return KeyPress::character(argument);
    }
}

Script script_of(std::span<const std::uint8_t> bytes)
{
    ByteReader reader(bytes);
    Script script;
    script.width = 10 + reader.take() % 71;
    script.height = 3 + reader.take() % 23;
    const std::uint8_t flags = reader.take();
    script.labels = (flags & 1) != 0;
    script.empty_lines = (flags >> 1) & 31;
    script.prompt_length = reader.take();
    while (!reader.at_end()) {
        const std::uint8_t kind = reader.take();
        script.keys.push_back({key_of(kind, reader.take()), (kind & 0x80) != 0});
    }
    return script;
}

struct Cell {
    int row;
    int column;
};

// Where the entry began: the console's cursor, a full line's column past
// the last one.
struct Start {
    int row;
    int column;
};

std::string describe(const console::Console& console, const Start& start, int scrolls, const std::string& line)
{
    const auto& state = console.state();
    return "screen " + std::to_string(state.Width) + "x" + std::to_string(state.Height) + ", start row " +
           std::to_string(start.row) + " column " + std::to_string(start.column) + ", " + std::to_string(scrolls) +
           " scrolls, cursor row " + std::to_string(state.CursorRow) + " column " + std::to_string(state.CursorColumn) +
           ", line of " + std::to_string(line.size()) + " [" + hex(line) + "]";
}

// Whether the screen shows the line with its start cell at the linear cell
// index first (row-major from row 1, column 1): every cell of the line that
// lies in the window holds its character.
bool shows_line_from(const MemoryPlatform& machine, const console::ConsoleState& state, int first,
                     const std::string& line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int linear = first + static_cast<int>(i);
        if (linear < 0) {
            continue;  // above the screen
        }
        const int row = linear / state.Width + 1;
        const int column = linear % state.Width + 1;
        if (row < state.WindowTop || row > state.WindowBottom) {
            continue;
        }
        if (machine.screen().cell(row - 1, column - 1).character != static_cast<std::uint8_t>(line[i])) {
            return false;
        }
    }
    return true;
}

// After Enter the cursor is on the cell of some position of the line; the
// line is drawn around it. A line that fits in the window from its start
// cell is whole on the screen; a taller one shows the part around the
// cursor (its start may have moved down again to keep the cursor in view).
void check_line_on_screen(const MemoryPlatform& machine, const console::Console& console, const Start& start,
                          int scrolls, const std::string& line)
{
    const auto& state = console.state();
    const auto about = [&] { return describe(console, start, scrolls, line); };
    QUADRIX_FUZZ_CHECK(line.size() <= EntryLine::max_length, about());
    QUADRIX_FUZZ_CHECK(state.CursorRow >= state.WindowTop && state.CursorRow <= state.WindowBottom, about());
    QUADRIX_FUZZ_CHECK(state.CursorColumn >= 1 && state.CursorColumn <= state.Width, about());
    const int cursor_cell = (state.CursorRow - 1) * state.Width + state.CursorColumn - 1;
    const int window_cells = (state.WindowBottom - state.WindowTop + 1) * state.Width;
    const int start_offset = start.column - 1;
    const bool fits = start_offset + static_cast<int>(line.size()) < window_cells;
    bool found = false;
    for (int position = 0; position <= static_cast<int>(line.size()) && !found; ++position) {
        const int first = cursor_cell - position;
        if (first < 0 && fits) {
            continue;
        }
        if (fits) {
            // Whole: its first and last cells are in the window.
            const int first_row = first / state.Width + 1;
            const int last_row = (first + static_cast<int>(line.size())) / state.Width + 1;
            if (first_row < state.WindowTop || last_row > state.WindowBottom + 1) {
                continue;
            }
        }
        found = shows_line_from(machine, state, first, line);
    }
    QUADRIX_FUZZ_CHECK(found, about() + ", screen [" + hex(machine.row(1)) + "] [" + hex(machine.row(2)) + "]");
}

void run_on_screen(const Script& script)
{
    MemoryPlatform machine({.height = script.height, .width = script.width});
    ScreenWatch watch;
    machine.screen().attach(&watch);
    console::Console console(machine.platform());
    console.ClearScreen();
    console.set_function_key_labels(script.labels);
    for (int i = 0; i < script.empty_lines; ++i) {
        console.NewLine();
    }
    console.PutText(std::string(script.prompt_length, '?'));
    for (const ScriptedKey& scripted : script.keys) {
        scripted.typed_ahead ? machine.type(scripted.key) : machine.type_later(scripted.key);
    }
    testing::EndsByThrowing services;
    app::Program program{console, machine, machine, services, seasons::NumericBackend::Software};
    app::NumberEntry entry(program);
    try {
        for (;;) {
            const auto& state = console.state();
            const Start start{state.CursorRow, std::min<int>(state.CursorColumn, state.Width + 1)};
            watch.reset();
            const std::string line = entry.ReadEntryLine();
            check_line_on_screen(machine, console, start, watch.scrolls(), line);
            console.NewLine();  // the next entry starts on a fresh line, as after a refused year
        }
    } catch (const platform::KeyScriptExhausted&) {
    } catch (const testing::Ended&) {
    }
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    const detail::Script script = detail::script_of({data, size});
    detail::run_on_screen(script);
    return 0;
}
