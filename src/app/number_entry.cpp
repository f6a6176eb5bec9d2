#include "app/number_entry.hpp"

#include <algorithm>
#include <array>
#include <new>

#include "app/entry_conversion.hpp"
#include "app/entry_view.hpp"
#include "app/line_editor.hpp"

namespace quadrix::app {

namespace {

using platform::KeyPress;

// Characters typed ahead go into the line in batches of at most this many.
constexpr std::size_t max_batch = 16;

// The error whose text a refusal shows before "Redo from start"; none for a
// line that is not one number, which gets "Redo from start" alone.
struct RefusalText {
    Refusal refusal;
    std::optional<RunTimeError> error;
};

constexpr std::array<RefusalText, 3> refusal_texts = {{
    {Refusal::NotOneNumber, std::nullopt},
    {Refusal::Overflow, RunTimeError::Overflow},
    {Refusal::TypeMismatch, RunTimeError::TypeMismatch},
}};

std::optional<RunTimeError> error_shown_for(Refusal refusal)
{
    const auto* row = std::find_if(refusal_texts.begin(), refusal_texts.end(),
                                   [refusal](const RefusalText& entry) { return entry.refusal == refusal; });
    return row != refusal_texts.end() ? row->error : std::nullopt;
}

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;

}  // namespace

std::int16_t NumberEntry::InputInteger(console::Text prompt)
{
    console::Console& console = m_program.console;
    for (;;) {
        console.PutText(prompt);
        console.PutText("? ");
        std::string text;
        try {
            text = ReadEntryLine();
            console.end_entry(text);
        } catch (const std::bad_alloc&) {
            m_program.services.RaiseRunTimeError(RunTimeError::OutOfStringSpace, CallSite::YearEntry);
        }
        const ConversionOutcome outcome = ConvertEntryToInteger(text);
        if (outcome.is_value()) {
            return outcome.value();
        }
        if (const auto error = error_shown_for(outcome.refusal())) {
            console.NewLine();
            console.PutText(m_program.services.MessageText(message_number(*error)).value_or(""));
        }
        console.NewLine();
        console.PutText(m_program.services.MessageText(message_number(ReportText::RedoFromStart)).value_or(""));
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
        m_program.services.RaiseRunTimeError(RunTimeError::InputPastEndOfFile, CallSite::YearEntry);
    }
    // Unix text ends its lines with LF alone: that LF ends the line as CR
    // does. The LF of a CR LF is the key it always was, which does nothing.
    const bool after_carriage_return = m_after_carriage_return;
    m_after_carriage_return = *byte == carriage_return;
    if (*byte == line_feed && !after_carriage_return) {
        return KeyPress::character(carriage_return);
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
