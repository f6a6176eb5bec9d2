#include "app/number_entry.hpp"

#include "app/entry_conversion.hpp"
#include "app/entry_view.hpp"
#include "app/line_editor.hpp"

namespace quadrix::app {

namespace {

using platform::KeyPress;

// Characters typed ahead go into the line in batches of at most this many.
constexpr std::size_t max_batch = 16;

}  // namespace

std::int16_t NumberEntry::InputInteger(console::Text prompt)
{
    console::Console& console = m_program.console;
    for (;;) {
        console.PutText(prompt);
        console.PutText("? ");
        const std::string text = ReadEntryLine();
        console.end_entry(text);
        const ConversionOutcome outcome = ConvertEntryToInteger(text);
        if (outcome.is_value()) {
            return outcome.value();
        }
        if (outcome.refusal() != Refusal::NotOneNumber) {
            const RunTimeError error =
                outcome.refusal() == Refusal::Overflow ? RunTimeError::Overflow : RunTimeError::TypeMismatch;
            console.NewLine();
            console.PutText(m_program.services.MessageText(message_number(error)).value_or(""));
        }
        console.NewLine();
        console.PutText(m_program.services.MessageText(redo_from_start_message).value_or(""));
        console.NewLine();
    }
}

KeyPress NumberEntry::next_key()
{
    if (m_held) {
        const KeyPress key = *m_held;
        m_held.reset();
        return key;
    }
    if (!m_program.console.state().InputRedirected) {
        return m_program.keyboard.read_key();
    }
    const auto byte = m_program.handles.read_input_byte();
    if (!byte) {
        m_program.services.RaiseRunTimeError(RunTimeError::InputPastEndOfFile, CallSite::EntryEndOfInput);
    }
    return KeyPress::character(*byte);
}

bool NumberEntry::key_waiting()
{
    // Redirected bytes come one at a time; only the keyboard has type-ahead.
    return !m_program.console.state().InputRedirected && m_program.keyboard.key_waiting();
}

std::string NumberEntry::collect_batch(const KeyPress& first)
{
    std::string batch(1, static_cast<char>(first.code()));
    while (batch.size() < max_batch && key_waiting()) {
        const KeyPress key = next_key();
        if (bind_key(key).action != EntryAction::Type) {
            m_held = key;  // it acts once the batch is in
            break;
        }
        batch.push_back(static_cast<char>(key.code()));
    }
    return batch;
}

void NumberEntry::show(const LineChange& change, const EntryLine& line, EntryView& view)
{
    if (change.beep) {
        m_program.console.bell();
    }
    view.refresh(line);
}

std::string NumberEntry::ReadEntryLine()
{
    console::Console& console = m_program.console;
    EntryLine line;
    EntryView view(console);
    view.refresh(line);
    for (;;) {
        const KeyPress key = next_key();
        const KeyBinding binding = bind_key(key);
        if (binding.ends_insert) {
            line.insert = false;
        }
        switch (binding.action) {
        case EntryAction::Type:
            show(type_characters(line, collect_batch(key)), line, view);
            break;
        case EntryAction::Edit:
            show(apply(line, binding.command), line, view);
            break;
        case EntryAction::ToggleLabels:
            console.set_function_key_labels(!console.state().function_key_labels);
            view.refresh(line);
            break;
        case EntryAction::Enter:
            view.leave(line, line.cursor);
            return line.text;
        case EntryAction::Break:
            view.leave(line, line.text.size());
            m_program.services.BreakProgram();
        }
    }
}

}  // namespace quadrix::app
