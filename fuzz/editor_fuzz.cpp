// The line editor under any stream of key presses, on screens from 10 x 3 to
// 80 x 25, so that the line wraps and the window scrolls.
//
// The input: width (10 + b % 71), height (3 + b % 23), flags (bit 0: the
// key-number line shown; bits 1-5: empty lines printed before the prompt),
// prompt length, then two bytes a key: a kind and an argument. The kind's low
// two bits choose a character key (0, 1: the argument is its code), a named
// key (2: argument % 25 is the NamedKey, kind bits 2-4 its modifiers) or Alt
// with a character (3); bit 7 has the key typed ahead.
//
// On the screen, each Enter must leave the line drawn from its start cell,
// wrapped at the width, wherever those cells are still on the screen, and the
// console's cursor on one of the line's cells within the window. The model
// alone must keep the line at most 255 long with the cursor inside it, and a
// refused command must leave the line as it was.

#include <string>
#include <vector>

#include "app/line_editor.hpp"
#include "app/number_entry.hpp"
#include "fuzz_support.hpp"
#include "platform/memory_platform.hpp"
#include "runtime/messages.hpp"

namespace quadrix::fuzz::detail {
namespace {

using app::EntryAction;
using app::EntryLine;
using app::LineChange;
using platform::KeyPress;
using platform::MemoryPlatform;

// The three ends of the frame, as one exception that ends the input's run.
struct Ended {};

class EndsByThrowing final : public app::RunTimeServices {
public:
    std::optional<std::string_view> MessageText(std::uint16_t number) const override
    {
        return runtime::MessageText(number);
    }

private:
    void end_program() override { throw Ended{}; }
    void break_program() override { throw Ended{}; }
    void raise_run_time_error(app::RunTimeError, app::CallSite) override { throw Ended{}; }
};

// Each scroll of the window moves the entry's start row up by one.
class ScrollCounter final : public platform::ScreenObserver {
public:
    int scrolls() const { return m_scrolls; }
    void reset() { m_scrolls = 0; }

private:
    void cells_changed(int, int, int) override {}
    void scrolled_up(int, int) override { ++m_scrolls; }
    void cursor_changed() override {}
    void bell() override {}

    int m_scrolls = 0;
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
    ScrollCounter counter;
    machine.screen().attach(&counter);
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
    EndsByThrowing services;
    app::Program program{console, machine, machine, services, seasons::NumericBackend::Software};
    app::NumberEntry entry(program);
    try {
        for (;;) {
            const auto& state = console.state();
            const Start start{state.CursorRow, std::min<int>(state.CursorColumn, state.Width + 1)};
            counter.reset();
            const std::string line = entry.ReadEntryLine();
            check_line_on_screen(machine, console, start, counter.scrolls(), line);
            console.NewLine();  // the next entry starts on a fresh line, as after a refused year
        }
    } catch (const platform::KeyScriptExhausted&) {
    } catch (const Ended&) {
    }
}

void check_command(const EntryLine& before, const EntryLine& after, const LineChange& change, const KeyPress& key)
{
    const auto about = [&] {
        return "before [" + hex(before.text) + "] cursor " + std::to_string(before.cursor) +
               (before.insert ? " insert" : "") + ", after [" + hex(after.text) + "] cursor " +
               std::to_string(after.cursor) + ", key code " + std::to_string(key.code()) + " named " +
               std::to_string(static_cast<int>(key.key()));
    };
    QUADRIX_FUZZ_CHECK(after.text.size() <= EntryLine::max_length, about());
    QUADRIX_FUZZ_CHECK(after.cursor <= after.text.size(), about());
    if (change.beep) {
        QUADRIX_FUZZ_CHECK(after.text == before.text, about());
    }
}

// Characters typed ahead go in together, at most 16, as the entry puts them.
std::size_t type_batch(EntryLine& line, const std::vector<ScriptedKey>& keys, std::size_t first)
{
    std::string batch;
    std::size_t next = first;
    do {
        batch.push_back(static_cast<char>(keys[next].key.code()));
        ++next;
    } while (batch.size() < 16 && next < keys.size() && keys[next].typed_ahead &&
             app::bind_key(keys[next].key).action == EntryAction::Type);
    const EntryLine before = line;
    check_command(before, line, app::type_characters(line, batch), keys[first].key);
    return next;
}

void run_model(const Script& script)
{
    EntryLine line;
    for (std::size_t i = 0; i < script.keys.size();) {
        const KeyPress& key = script.keys[i].key;
        const app::KeyBinding binding = app::bind_key(key);
        switch (binding.action) {
        case EntryAction::Type:
            i = type_batch(line, script.keys, i);
            continue;
        case EntryAction::Enter:
            line = EntryLine{};  // the next entry begins empty
            break;
        case EntryAction::Break:
        case EntryAction::ToggleLabels:
            break;  // the entry's own business, not the model's
        case EntryAction::Edit: {
            if (binding.ends_insert) {
                line.insert = false;
            }
            const EntryLine before = line;
            check_command(before, line, app::apply(line, binding.command), key);
            break;
        }
        }
        ++i;
    }
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    const detail::Script script = detail::script_of({data, size});
    detail::run_on_screen(script);
    detail::run_model(script);
    return 0;
}
