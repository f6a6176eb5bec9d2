#include "app/number_entry.hpp"

#include "app/entry_conversion.hpp"

namespace quadrix::app {

namespace {

using platform::KeyPress;

constexpr std::uint8_t enter = 0x0D;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t ctrl_c = 0x03;

}  // namespace

std::int16_t NumberEntry::InputInteger(console::Text prompt)
{
    console::Console& console = m_program.console;
    for (;;) {
        console.PutText(prompt);
        console.PutText("? ");
        const std::string text = ReadEntryLine();
        console.NewLine();
        if (console.state().OutputRedirected) {
            console.EchoNewLine();
        }
        const ConversionOutcome outcome = ConvertEntryToInteger(text);
        if (outcome.is_value()) {
            return outcome.value();
        }
        if (outcome.refusal() != Refusal::NotOneNumber) {
            const std::uint8_t error =
                outcome.refusal() == Refusal::Overflow ? overflow_error : type_mismatch_error;
            console.NewLine();
            console.PutText(m_program.services.MessageText(numbered_error(error)).value_or(""));
        }
        console.NewLine();
        console.PutText(m_program.services.MessageText(redo_from_start_message).value_or(""));
        console.NewLine();
    }
}

KeyPress NumberEntry::next_key()
{
    if (!m_program.console.state().InputRedirected) {
        return m_program.keyboard.read_key();
    }
    const auto byte = m_program.handles.read_input_byte();
    if (!byte) {
        m_program.services.RaiseRunTimeError(numbered_error(input_past_end_error), CallSite::EntryEndOfInput);
    }
    return KeyPress::character(*byte);
}

std::string NumberEntry::ReadEntryLine()
{
    console::Console& console = m_program.console;
    std::string line;
    const int start_row = console.state().CursorRow;
    const int start_column = console.state().CursorColumn;
    const int width = console.state().Width;
    auto cell_of = [&](std::size_t position) {
        const int offset = start_column - 1 + static_cast<int>(position);
        return std::pair{start_row + offset / width, offset % width + 1};
    };
    for (;;) {
        const auto [row, column] = cell_of(line.size());
        console.MoveCursor(row, column);
        console.ShowCursor(platform::CursorShape::Underline);
        const KeyPress key = next_key();
        console.HideCursor();
        if (!key.is_character()) {
            continue;
        }
        const std::uint8_t code = key.code();
        if (code == enter) {
            if (console.state().OutputRedirected && !console.state().InputRedirected) {
                console.PutText(line);
            }
            return line;
        }
        if (code == ctrl_c) {
            m_program.services.BreakProgram();
        }
        if (code == backspace) {
            if (!line.empty()) {
                line.pop_back();
                const auto [r, c] = cell_of(line.size());
                console.WriteCell(r, c, ' ');
            }
            continue;
        }
        if (code >= 0x20 && line.size() < 255) {
            console.EchoChar(code);
            line.push_back(static_cast<char>(code));
        }
    }
}

}  // namespace quadrix::app
