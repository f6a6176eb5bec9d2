#pragma once

// The run-time message table: every English text the frame shows, by its
// 16-bit message number. The high byte is the message's class.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quadrix::runtime {

struct RunTimeMessage {
    std::uint16_t number;
    std::string_view text;
};

extern const std::array<RunTimeMessage, 77> RunTimeMessages;

// The text of the first entry with that number; nothing when none has it.
std::optional<std::string_view> MessageText(std::uint16_t number);

enum class MessageClass : std::uint8_t { Numbered, Prompt, Unnumbered, LocationOnly, StartUp, SystemLevel, Other };
MessageClass message_class(std::uint16_t number);

inline constexpr std::uint16_t unprintable_error = 0x10FF;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in_piece = 0x8008;
inline constexpr std::uint16_t module_piece = 0x800B;
inline constexpr std::uint16_t at_address_piece = 0x800C;
inline constexpr std::uint16_t break_message = 0x800D;
inline constexpr std::uint16_t system_fault_lead_in = 0x9AFF;

}  // namespace quadrix::runtime
