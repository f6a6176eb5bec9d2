// The key decoder on any bytes a terminal might send, pushed in pieces.
//
// The input: the erase character, a count n (b % 16), n piece lengths
// (1 + b % 16 each, used in turn; none means one byte a push), then the
// terminal's bytes.
//
// The keys must not depend on how the bytes were split into reads; after
// the reader's final wait every byte is consumed; what the decoder holds
// stays within a bound, however long the input; and with no printable
// ASCII byte and no UTF-8 of a code page 437 character in the input, no
// printable character may come out, as it could only come from the inside
// of a sequence. ASan watches every read of the gathered bytes.

#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "terminal/cp437.hpp"
#include "terminal/key_decoder.hpp"

namespace quadrix::fuzz::detail {
namespace {

using platform::KeyDecoder;
using platform::KeyPress;
using Bytes = std::span<const std::uint8_t>;
using Keys = std::vector<KeyPress>;

struct Input {
    std::uint8_t erase_character = 0x7F;
    std::vector<std::size_t> piece_lengths;
    Bytes bytes;
};

Input input_of(Bytes data)
{
    ByteReader reader(data);
    Input input;
    input.erase_character = reader.take();
    const int pieces = reader.take() % 16;
    for (int i = 0; i < pieces; ++i) {
        input.piece_lengths.push_back(1 + reader.take() % 16);
    }
    input.bytes = reader.rest();
    return input;
}

std::string describe(const Input& input)
{
    return "erase " + std::to_string(input.erase_character) + ", bytes [" +
           hex({reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()}) + "]";
}

// "ch 41h", or the NamedKey's number with the modifier bits: "key 2+4".
std::string describe(const Keys& keys)
{
    std::string text = "keys";
    for (const KeyPress& key : keys) {
        char part[32];
        if (key.is_character()) {
            std::snprintf(part, sizeof part, " ch %02Xh", key.code());
        } else {
            std::snprintf(part, sizeof part, " key %d+%d/%02Xh", static_cast<int>(key.key()),
                          static_cast<int>(key.modifiers()), key.code());
        }
        text += part;
    }
    return text;
}

void take_all(KeyDecoder& decoder, Keys& keys)
{
    while (const auto key = decoder.next()) {
        keys.push_back(*key);
    }
}

// As the terminal's reader does it: every complete key after each read, and
// once nothing more comes, the wait for whatever is pending.
Keys read_in_pieces(const Input& input, const std::vector<Bytes>& pieces)
{
    KeyDecoder decoder(input.erase_character);
    Keys keys;
    for (const Bytes piece : pieces) {
        decoder.push(piece);
        // Never more than twice the start of one key (a control string is
        // held up to 512 bytes), and one read.
        QUADRIX_FUZZ_CHECK(decoder.held() <= std::size_t{2} * 512 + piece.size(),
                           describe(input) + ": holds " + std::to_string(decoder.held()) + " bytes");
        take_all(decoder, keys);
    }
    if (decoder.pending()) {
        if (const auto key = decoder.expire()) {
            keys.push_back(*key);
        }
        take_all(decoder, keys);
    }
    const auto about = [&] { return describe(input) + ", " + describe(keys); };
    QUADRIX_FUZZ_CHECK(!decoder.pending(), about());
    QUADRIX_FUZZ_CHECK(!decoder.expire().has_value(), about() + ": bytes were left after the wait");
    QUADRIX_FUZZ_CHECK(!decoder.next().has_value(), about() + ": bytes were left after the wait");
    return keys;
}

std::vector<Bytes> split(const Input& input)
{
    std::vector<Bytes> pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.bytes.size(); ++i) {
        const std::size_t length =
            input.piece_lengths.empty() ? 1 : input.piece_lengths[i % input.piece_lengths.size()];
        pieces.push_back(input.bytes.subspan(at, std::min(length, input.bytes.size() - at)));
        at += pieces.back().size();
    }
    return pieces;
}

// A well-formed UTF-8 character at bytes[at]: no overlong form, no
// surrogate, nothing past 10FFFFh.
std::optional<char32_t> utf8_at(Bytes bytes, std::size_t at)
{
    const std::uint8_t lead = bytes[at];
    std::size_t length = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
    }
    if (length == 0 || at + length > bytes.size()) {
        return std::nullopt;
    }
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[at + i] & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (bytes[at + i] & 0x3F);
    }
    constexpr char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return code;
}

bool could_type_a_printable(Bytes bytes)
{
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] >= 0x20 && bytes[at] <= 0x7E) {
            return true;
        }
        const auto code = utf8_at(bytes, at);
        if (code && platform::cp437_from_unicode(*code)) {
            return true;
        }
    }
    return false;
}

bool is_printable_character(const KeyPress& key)
{
    // 7Fh is left out: a lone 7Fh byte that is not the erase character types it.
    return key.is_character() && ((key.code() >= 0x20 && key.code() <= 0x7E) || key.code() >= 0x80);
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    const detail::Input input = detail::input_of({data, size});
    const detail::Keys whole = detail::read_in_pieces(input, {input.bytes});
    const detail::Keys pieces = detail::read_in_pieces(input, detail::split(input));
    QUADRIX_FUZZ_CHECK(whole == pieces, detail::describe(input) + "; in one read " + detail::describe(whole) +
                                            "; in pieces " + detail::describe(pieces));
    if (!detail::could_type_a_printable(input.bytes)) {
        for (const auto& key : whole) {
            QUADRIX_FUZZ_CHECK(!detail::is_printable_character(key),
                               detail::describe(input) + ", " + detail::describe(whole));
        }
    }
    return 0;
}
