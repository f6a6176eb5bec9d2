#pragma once

// What the fuzz targets share: the entry point that both drivers call (the
// replay driver and libFuzzer), the way a broken invariant stops them, and a
// reader that takes structured choices from the fuzz bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quadrix::fuzz {

// abort(), not an exception: libFuzzer saves the input that caused it, and
// the replay driver names the file.
[[noreturn]] inline void fail(const char* file, int line, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %s\n", detail.c_str());
    }
    std::fflush(stderr);
    std::abort();
}

// Bytes as "31 39 0D", for failure messages.
inline std::string hex(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        char part[4];
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned>(static_cast<unsigned char>(c)));
        text += part;
    }
    return text;
}

// Takes the fuzz bytes one choice at a time; past the end every choice is 0.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool at_end() const { return m_position >= m_bytes.size(); }
    std::uint8_t take() { return at_end() ? 0 : m_bytes[m_position++]; }
    std::span<const std::uint8_t> rest() const { return m_bytes.subspan(std::min(m_position, m_bytes.size())); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace quadrix::fuzz

#define QUADRIX_FUZZ_CHECK(condition, detail)                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::quadrix::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                           \
        }                                                                                                              \
    } while (false)
