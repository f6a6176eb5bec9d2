// The key read loop over a scripted byte source: what each call gives, and
// how long each read it makes is let wait.

#include "terminal/key_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quadrix::platform {
// Readable failures: the key decoder's tests define it.
void PrintTo(const KeyPress& key, std::ostream* out);
}  // namespace quadrix::platform

namespace {

using quadrix::platform::ByteSource;
using quadrix::platform::KeyPress;
using quadrix::platform::KeyReader;
using quadrix::platform::Modifier;
using quadrix::platform::NamedKey;

constexpr int escape_wait = 25;

// What a read finds, in order.
struct Arrival {
    enum class Kind { Typed, Later, Nothing, Event } kind;
    std::string bytes;
};

// Typed already: a discard drops them.
Arrival typed(std::string_view bytes) { return {Arrival::Kind::Typed, std::string(bytes)}; }
// Typed after whatever came before.
Arrival later(std::string_view bytes) { return {Arrival::Kind::Later, std::string(bytes)}; }
// The read's time passes with nothing.
const Arrival nothing{Arrival::Kind::Nothing, {}};
// One of the machine's events cuts the read short.
const Arrival event{Arrival::Kind::Event, {}};

struct OutOfScript {};

class ScriptedSource final : public ByteSource {
public:
    explicit ScriptedSource(std::vector<Arrival> script) : m_script(script.begin(), script.end()) {}

    void start_turn() override
    {
        EXPECT_FALSE(m_in_turn) << "a turn within a turn";
        m_in_turn = true;
        ++turns;
    }
    void end_turn() override
    {
        EXPECT_TRUE(m_in_turn) << "a turn ended twice";
        m_in_turn = false;
    }

    int read(std::span<std::uint8_t> bytes, int timeout_ms) override
    {
        EXPECT_TRUE(m_in_turn) << "a read outside a turn";
        waits.push_back(timeout_ms);
        if (m_script.empty()) {
            ADD_FAILURE() << "a read past the script";
            throw OutOfScript{};
        }
        Arrival& next = m_script.front();
        if (next.kind == Arrival::Kind::Nothing) {
            EXPECT_GE(timeout_ms, 0) << "a wait for ever cannot run out";
            m_script.pop_front();
            return 0;
        }
        if (next.kind == Arrival::Kind::Event) {
            m_script.pop_front();
            return interrupted;
        }
        const std::size_t taken = std::min(bytes.size(), next.bytes.size());
        std::memcpy(bytes.data(), next.bytes.data(), taken);
        next.bytes.erase(0, taken);
        if (next.bytes.empty()) {
            m_script.pop_front();
        }
        return static_cast<int>(taken);
    }

    void discard() override
    {
        while (!m_script.empty() && m_script.front().kind == Arrival::Kind::Typed) {
            m_script.pop_front();
        }
    }

    bool in_turn() const { return m_in_turn; }
    std::size_t unread() const { return m_script.size(); }

    std::vector<int> waits;
    int turns = 0;

private:
    std::deque<Arrival> m_script;
    bool m_in_turn = false;
};

// A call to the reader and what it gives.
struct Call {
    enum class Kind { ReadKey, KeyWaiting, Discard, WaitForAnyKey } kind;
    std::optional<KeyPress> key;
    bool waiting = false;
};

Call gives(KeyPress key) { return {Call::Kind::ReadKey, key}; }
Call gives(char c) { return gives(KeyPress::character(static_cast<std::uint8_t>(c))); }
Call waiting(bool yes) { return {Call::Kind::KeyWaiting, std::nullopt, yes}; }
const Call discard{Call::Kind::Discard, std::nullopt};
const Call any_key{Call::Kind::WaitForAnyKey, std::nullopt};

const KeyPress esc = KeyPress::character(0x1B);
constexpr int ever = -1;

struct ReaderCase {
    const char* label;
    std::vector<Arrival> script;
    std::vector<Call> calls;
    std::vector<int> waits;  // every read's timeout, in order
};

// clang-format off
const std::vector<ReaderCase> reader_cases = {
    // Keys and the wait after a lone Esc.
    {"a key", {typed("a")}, {gives('a')}, {ever}},
    {"the keys of one read, a call each", {typed("ab")}, {gives('a'), gives('b')}, {ever}},
    {"Esc and a letter in one read are Alt with it", {typed("\x1b" "a")}, {gives(KeyPress::alt('a'))}, {ever}},
    {"a lone Esc is Esc once its wait runs out", {typed("\x1b"), nothing}, {gives(esc)}, {ever, escape_wait}},
    {"a key after the Esc's wait is a key of its own", {typed("\x1b"), nothing, later("a")},
     {gives(esc), gives('a')}, {ever, escape_wait, ever}},
    {"a sequence cut across reads is one key", {typed("\x1b["), later("A")},
     {gives(KeyPress::named(NamedKey::Up))}, {ever, escape_wait}},
    {"a sequence cut in three is one key", {typed("\x1b"), later("[1;5"), later("D")},
     {gives(KeyPress::named(NamedKey::Left, Modifier::Ctrl))}, {ever, escape_wait, escape_wait}},
    {"Esc [ left alone is Alt with [", {typed("\x1b["), nothing}, {gives(KeyPress::alt('['))}, {ever, escape_wait}},
    {"a cut sequence the wait ends gives no key: the read goes on", {typed("\x1b[1;"), nothing, later("a")},
     {gives('a')}, {ever, escape_wait, ever}},
    // The machine's events: the read is made again, and only a wait that
    // ran out ends a pending Esc.
    {"an event in the wait for a key", {event, later("a")}, {gives('a')}, {ever, ever}},
    {"an event in the Esc's wait does not end it", {typed("\x1b"), event, later("[A")},
     {gives(KeyPress::named(NamedKey::Up))}, {ever, escape_wait, escape_wait}},
    // A look ahead takes the key out and holds it, reading only when no
    // whole key is gathered, and never waiting.
    {"nothing typed is no key waiting", {nothing, later("a")}, {waiting(false), gives('a')}, {0, ever}},
    {"a key typed is waiting, and read without a read", {typed("a")}, {waiting(true), waiting(true), gives('a')}, {0}},
    {"a gathered key is waiting without a read", {typed("ab")}, {gives('a'), waiting(true), gives('b')}, {ever}},
    {"a lone Esc is no key waiting until its wait", {typed("\x1b"), nothing},
     {waiting(false), gives(esc)}, {0, escape_wait}},
    {"an event in the look is no key waiting", {event, later("a")}, {waiting(false), gives('a')}, {0, ever}},
    // Discarding drops what the source holds, what is gathered and what
    // the look took out.
    {"a discard drops the held key and the gathered ones", {typed("ab\x1b"), typed("cd"), later("x")},
     {waiting(true), discard, gives('x')}, {0, ever}},
    {"a discard drops a pending Esc", {typed("\x1b"), later("x")}, {waiting(false), discard, gives('x')}, {0, ever}},
    // Any byte ends the wait for any key, also one that is no key.
    {"a reply that is no key ends the wait for any key", {typed("\x1b[?1;2c")}, {any_key}, {ever}},
    {"an event does not end the wait for any key", {event, later("y")}, {any_key}, {ever, ever}},
    {"a gathered key ends it at once", {typed("ab")}, {gives('a'), any_key}, {ever}},
    {"a held key ends it at once", {typed("a")}, {waiting(true), any_key}, {0}},
    {"a pending Esc ends it at once", {typed("\x1b")}, {waiting(false), any_key}, {0}},
    {"after a discard only a later key ends it", {typed("y"), later("x")}, {discard, any_key}, {ever}},
};
// clang-format on

class KeyReaderCalls : public testing::TestWithParam<ReaderCase> {};

TEST_P(KeyReaderCalls, GiveTheirKeysAndWaitAsLongAsTheyShould)
{
    const ReaderCase& test = GetParam();
    ScriptedSource source(test.script);
    KeyReader reader(source, escape_wait);
    try {
        for (std::size_t i = 0; i < test.calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            const Call& call = test.calls[i];
            switch (call.kind) {
            case Call::Kind::ReadKey:
                EXPECT_EQ(reader.read_key(), *call.key);
                break;
            case Call::Kind::KeyWaiting:
                EXPECT_EQ(reader.key_waiting(), call.waiting);
                break;
            case Call::Kind::Discard:
                reader.discard_typed_ahead();
                break;
            case Call::Kind::WaitForAnyKey:
                reader.wait_for_any_key();
                break;
            }
        }
    } catch (const OutOfScript&) {
    }
    EXPECT_EQ(source.waits, test.waits);
    EXPECT_EQ(source.unread(), 0U) << "arrivals left unread";
    EXPECT_FALSE(source.in_turn()) << "a turn left open";
}

INSTANTIATE_TEST_SUITE_P(KeyReader, KeyReaderCalls, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                             std::string name = info.param.label;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
                             return name;
                         });

// The events are answered before every key, also one gathered already.
TEST(KeyReader, StartsATurnForEveryKey)
{
    ScriptedSource source({typed("abc")});
    KeyReader reader(source, escape_wait);
    for (const char key : std::string_view("abc")) {
        const int turns_before = source.turns;
        EXPECT_EQ(reader.read_key(), KeyPress::character(static_cast<std::uint8_t>(key)));
        EXPECT_GT(source.turns, turns_before) << key;
    }
}

// A flood is taken one read at a time, as the source's reads give it.
TEST(KeyReader, ReadsNoMoreThanItsBufferAtATime)
{
    const std::string flood(3000, 'z');
    ScriptedSource source({typed(flood)});
    KeyReader reader(source, escape_wait);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(reader.read_key(), KeyPress::character('z'));
    }
    EXPECT_EQ(source.waits, (std::vector<int>{ever, ever})) << "1024 bytes a read";
}

TEST(KeyReader, DecodesWithTheTerminalsEraseCharacterAndCharacterSet)
{
    ScriptedSource source({typed("\x17\x82")});
    KeyReader reader(source, escape_wait, 0x17);
    reader.set_character_set(quadrix::platform::CharacterSet::Cp437);
    EXPECT_EQ(reader.read_key(), KeyPress::character(0x08)) << "the erase character is Backspace";
    EXPECT_EQ(reader.read_key(), KeyPress::character(0x82)) << "one byte a character in code page 437";
}

}  // namespace
