#pragma once

// The run-time message table: every English text the frame shows, one row
// each, with its message number and its class. The class, not the number,
// decides how the frame uses a message.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/run_time_errors.hpp"
#include "platform/short_text.hpp"

namespace quadrix::runtime {

enum class MessageClass : std::uint8_t {
    Numbered,      // run-time error n, reported with its location
    Piece,         // a prompt, or a piece of a report
    Unnumbered,    // reported like a numbered error
    LocationOnly,  // reported without " in "
    StartUp,       // reported by its text alone, without the return prompt
    SystemLevel,   // reported in its own form; exit status 255
};

struct RunTimeMessage {
    constexpr RunTimeMessage(app::RunTimeError error, MessageClass kind, platform::ShortText<60> text)
        : number(app::message_number(error)), kind(kind), m_text(text)
    {}
    constexpr RunTimeMessage(app::ReportText piece, MessageClass kind, platform::ShortText<60> text)
        : number(app::message_number(piece)), kind(kind), m_text(text)
    {}

    constexpr std::string_view text() const { return m_text.view(); }

    std::uint16_t number;
    MessageClass kind;

private:
    platform::ShortText<60> m_text;
};

extern const std::array<RunTimeMessage, 77> RunTimeMessages;

// The row of that number; nothing when none has it.
const RunTimeMessage* find_message(std::uint16_t number);

// The text of the row with that number; nothing when none has it.
std::optional<std::string_view> MessageText(std::uint16_t number);

// The texts of named messages, which all have rows.
std::string_view text_of(app::RunTimeError error);
std::string_view text_of(app::ReportText piece);

}  // namespace quadrix::runtime
