// The key decoder on any bytes a terminal might send, pushed in pieces, with
// pauses of the terminal between them.
//
// The input: the erase character; a byte b whose b % 16 is a count n and
// whose b / 16 % 4 picks the character set (UTF-8, ISO-8859-1, ISO-8859-15,
// code page 437); n pieces, each a byte b for 1 + b % 16 bytes, followed by a
// pause when b & 16 is set (used in turn; none means one byte a push and no
// pause); then the terminal's bytes. At a pause, as at the end, the reader
// waits if the decoder has something pending.
//
// The keys must not depend on how the bytes between pauses were split into
// reads; a pause leaves nothing behind, so the keys are those of each
// stretch between pauses read on its own; after the reader's final wait
// every byte is consumed; what the decoder holds stays within a bound,
// however long the input; and with no byte or UTF-8 character in the input
// that types a printable character alone, none may come out, as it could
// only come from the inside of a sequence. ASan watches every read of the
// gathered bytes.

#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "terminal/charset.hpp"
#include "terminal/cp437.hpp"
#include "terminal/key_decoder.hpp"

namespace quadrix::fuzz::detail {
namespace {

using platform::CharacterSet;
using platform::KeyDecoder;
using platform::KeyPress;
using Bytes = std::span<const std::uint8_t>;
using Keys = std::vector<KeyPress>;

struct Piece {
    std::size_t length;
    bool pause_after;
};

struct Input {
    std::uint8_t erase_character = 0x7F;
    CharacterSet set = CharacterSet::Utf8;
    std::vector<Piece> pieces;
    Bytes bytes;
};

// One read of the terminal's bytes, and whether the terminal pauses after it.
struct Read {
    Bytes bytes;
    bool pause_after;
};

constexpr CharacterSet sets[] = {CharacterSet::Utf8, CharacterSet::Latin1, CharacterSet::Latin9, CharacterSet::Cp437};

Input input_of(Bytes data)
{
    ByteReader reader(data);
    Input input;
    input.erase_character = reader.take();
    const std::uint8_t count = reader.take();
    input.set = sets[count / 16 % 4];
    for (int i = 0; i < count % 16; ++i) {
        const std::uint8_t b = reader.take();
        input.pieces.push_back({1 + std::size_t{b} % 16, (b & 16) != 0});
    }
    input.bytes = reader.rest();
    return input;
}

std::string describe(const Input& input)
{
    std::string pieces;
    for (const Piece& piece : input.pieces) {
        pieces += " " + std::to_string(piece.length) + (piece.pause_after ? "|" : "");
    }
    return "erase " + std::to_string(input.erase_character) + ", set " + std::to_string(static_cast<int>(input.set)) +
           ", pieces" + pieces + ", bytes [" +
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

// The reader's wait, when the terminal sends nothing more for a while: it
// waits only for what is pending.
void wait(KeyDecoder& decoder, Keys& keys)
{
    if (decoder.pending()) {
        if (const auto key = decoder.expire()) {
            keys.push_back(*key);
        }
        take_all(decoder, keys);
    }
}

// As the terminal's reader does it: every complete key after each read, the
// wait at each pause, and once nothing more comes, the final wait.
Keys read_all(const Input& input, const std::vector<Read>& reads)
{
    KeyDecoder decoder(input.erase_character);
    decoder.set_character_set(input.set);
    Keys keys;
    for (const Read& read : reads) {
        decoder.push(read.bytes);
        // Never more than twice the start of one key (a control string is
        // held up to 512 bytes), and one read.
        QUADRIX_FUZZ_CHECK(decoder.held() <= std::size_t{2} * 512 + read.bytes.size(),
                           describe(input) + ": holds " + std::to_string(decoder.held()) + " bytes");
        take_all(decoder, keys);
        if (read.pause_after) {
            wait(decoder, keys);
        }
    }
    wait(decoder, keys);
    const auto about = [&] { return describe(input) + ", " + describe(keys); };
    QUADRIX_FUZZ_CHECK(!decoder.pending(), about());
    QUADRIX_FUZZ_CHECK(!decoder.expire().has_value(), about() + ": bytes were left after the wait");
    QUADRIX_FUZZ_CHECK(!decoder.next().has_value(), about() + ": bytes were left after the wait");
    return keys;
}

std::vector<Read> split(const Input& input)
{
    std::vector<Read> reads;
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.bytes.size(); ++i) {
        const Piece piece = input.pieces.empty() ? Piece{1, false} : input.pieces[i % input.pieces.size()];
        reads.push_back({input.bytes.subspan(at, std::min(piece.length, input.bytes.size() - at)), piece.pause_after});
        at += reads.back().bytes.size();
    }
    return reads;
}

// The bytes from one pause to the next, each in one read.
std::vector<Read> stretches_of(const Input& input, const std::vector<Read>& pieces)
{
    std::vector<Read> stretches;
    std::size_t start = 0;
    std::size_t at = 0;
    for (const Read& piece : pieces) {
        at += piece.bytes.size();
        if (piece.pause_after || at == input.bytes.size()) {
            stretches.push_back({input.bytes.subspan(start, at - start), true});
            start = at;
        }
    }
    return stretches;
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

bool could_type_a_printable(Bytes bytes, CharacterSet set)
{
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] >= 0x20 && bytes[at] <= 0x7E) {
            return true;
        }
        if (set != CharacterSet::Utf8) {
            if (platform::cp437_of_typed_byte(bytes[at], set)) {
                return true;
            }
            continue;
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
    // 7Fh too: the byte 7Fh is Backspace whatever the erase character, so
    // only the house character (U+2302) types it.
    return key.is_character() && key.code() >= 0x20;
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    const detail::Input input = detail::input_of({data, size});
    const std::vector<detail::Read> pieces = detail::split(input);
    const std::vector<detail::Read> stretches = detail::stretches_of(input, pieces);
    const detail::Keys whole = detail::read_all(input, stretches);
    const detail::Keys in_pieces = detail::read_all(input, pieces);
    QUADRIX_FUZZ_CHECK(whole == in_pieces, detail::describe(input) + "; each stretch in one read " +
                                               detail::describe(whole) + "; in pieces " + detail::describe(in_pieces));
    detail::Keys apart;
    for (const detail::Read& stretch : stretches) {
        const detail::Keys keys = detail::read_all(input, {stretch});
        apart.insert(apart.end(), keys.begin(), keys.end());
    }
    QUADRIX_FUZZ_CHECK(whole == apart, detail::describe(input) + "; read on " + detail::describe(whole) +
                                           "; each stretch alone " + detail::describe(apart));
    if (!detail::could_type_a_printable(input.bytes, input.set)) {
        for (const auto& key : whole) {
            QUADRIX_FUZZ_CHECK(!detail::is_printable_character(key),
                               detail::describe(input) + ", " + detail::describe(whole));
        }
    }
    return 0;
}
