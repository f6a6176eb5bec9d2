#pragma once

// A text of at most Capacity bytes, held in the object itself. A table of
// them holds no pointer: in a position-independent program it stays in
// read-only pages, which no relocation writes to at start-up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quadrix::platform {

template <std::size_t Capacity>
class ShortText {
    static_assert(Capacity <= UINT8_MAX);

public:
    // From a literal only, so that a text too long for its table does not
    // compile.
    template <std::size_t Size>
    consteval ShortText(const char (&text)[Size])  // NOLINT(google-explicit-constructor,hicpp-explicit-conversions)
        : m_size(static_cast<std::uint8_t>(Size - 1))
    {
        static_assert(Size - 1 <= Capacity, "the text is longer than its table allows");
        for (std::size_t i = 0; i + 1 < Size; ++i) {
            m_bytes[i] = text[i];
        }
    }

    constexpr std::string_view view() const { return {m_bytes.data(), m_size}; }

private:
    std::array<char, Capacity> m_bytes{};
    std::uint8_t m_size;
};

}  // namespace quadrix::platform
