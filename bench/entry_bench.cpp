// The line entry through the key decoder and the renderer: what a typed and a
// pasted 40-character line cost the terminal, and the time per key press; and
// a flood of typed characters through the decoder alone and through the
// entry, whose cost must grow as the flood does, not faster.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/number_entry.hpp"
#include "ending_services.hpp"
#include "memory/memory_platform.hpp"
#include "posix/sink.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/terminal_renderer.hpp"

namespace {

using quadrix::platform::KeyPress;

// Terminal bytes as the keyboard, through the terminal's key reader: typed,
// one byte a read; or all there at once (a paste, a flood), up to a read's
// buffer whenever no whole key is gathered.
class DecodedKeyboard final : public quadrix::platform::Keyboard, private quadrix::platform::ByteSource {
public:
    enum class Arrival : std::uint8_t { Typed, AllThere };
    static constexpr std::size_t read_size = 1024;

    DecodedKeyboard(std::string bytes, Arrival arrival) : m_bytes(std::move(bytes)), m_arrival(arrival) {}

    KeyPress read_key() override
    {
        const KeyPress key = m_reader.read_key();
        note_held();
        return key;
    }
    bool key_waiting() override
    {
        const bool waiting = m_reader.key_waiting();
        note_held();
        return waiting;
    }
    void discard_typed_ahead() override {}

    std::size_t most_held() const { return m_most_held; }

private:
    void start_turn() override {}
    void end_turn() override {}
    int read(std::span<std::uint8_t> into, int timeout_ms) override
    {
        note_held();
        if (m_position == m_bytes.size()) {
            if (timeout_ms >= 0) {
                return 0;  // the wait after the last byte: what is pending is settled
            }
            std::fputs("entry_bench: the input ended before the entry did\n", stderr);
            std::abort();
        }
        if (m_arrival == Arrival::Typed && timeout_ms == 0) {
            return 0;  // a typed key comes after a wait, never at a look
        }
        const std::size_t count =
            std::min({m_arrival == Arrival::Typed ? std::size_t{1} : into.size(), m_bytes.size() - m_position});
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), count, into.begin());
        m_position += count;
        return static_cast<int>(count);
    }
    void discard() override {}

    void note_held() { m_most_held = std::max(m_most_held, m_reader.held()); }

    std::string m_bytes;
    Arrival m_arrival;
    std::size_t m_position = 0;
    std::size_t m_most_held = 0;
    quadrix::platform::KeyReader m_reader{*this, quadrix::platform::escape_wait_ms(std::nullopt)};
};

const std::string line = "1998 is the year, 2000 was a leap year..";  // 40 characters

using Arrival = DecodedKeyboard::Arrival;

struct EntryCost {
    std::uint64_t writes;
    std::uint64_t bytes;
    std::size_t most_held;  // by the decoder
};

// The terminal's bytes, counted on their way to the descriptor.
class CountingSink final : public quadrix::platform::TerminalSink {
public:
    explicit CountingSink(int fd) : m_sink(fd) {}

    void write(std::string_view bytes) override
    {
        m_sink.write(bytes);
        m_bytes += bytes.size();
        ++m_writes;
    }
    bool may_draw() const override { return m_sink.may_draw(); }

    std::uint64_t writes() const { return m_writes; }
    std::uint64_t bytes() const { return m_bytes; }

private:
    quadrix::posix::Sink m_sink;
    std::uint64_t m_writes = 0;
    std::uint64_t m_bytes = 0;
};

// The keys end the entry; what it gave back must be `entered`.
EntryCost enter_keys(const std::string& keys, Arrival arrival, int null_fd, const std::string& entered)
{
    quadrix::platform::MemoryPlatform machine;
    quadrix::platform::CellScreen screen(25, 80);
    CountingSink output(null_fd);
    quadrix::platform::TerminalRenderer renderer(screen, output);
    screen.attach(&renderer);
    renderer.start(25, 80);
    DecodedKeyboard keyboard(keys, arrival);
    quadrix::console::Console console(
        quadrix::platform::Platform{screen, keyboard, machine, machine, machine, machine, machine});
    console.ClearScreen();
    const EntryCost before{output.writes(), output.bytes(), 0};
    quadrix::testing::EndsByThrowing services;
    quadrix::app::Program program{console, keyboard, machine, services, quadrix::seasons::NumericBackend::Software};
    quadrix::app::NumberEntry entry(program);
    const std::string line_entered = entry.ReadEntryLine();
    if (line_entered != entered) {
        std::fprintf(stderr, "entry_bench: the entry gave \"%.40s\", not \"%s\"\n", line_entered.c_str(),
                     entered.c_str());
        std::abort();
    }
    return {output.writes() - before.writes, output.bytes() - before.bytes, keyboard.most_held()};
}

EntryCost enter_line(const std::string& text, bool pasted, int null_fd)
{
    return enter_keys(text + "\r", pasted ? Arrival::AllThere : Arrival::Typed, null_fd, text);
}

void entry_terminal_cost(benchmark::State& state, bool pasted)
{
    const int null_fd = open("/dev/null", O_WRONLY);
    EntryCost cost{};
    for (auto _ : state) {
        cost = enter_line(line, pasted, null_fd);
    }
    // What an empty entry costs (the cursor shown, Enter) is not the line's.
    const EntryCost empty = enter_line("", pasted, null_fd);
    cost.writes -= empty.writes;
    cost.bytes -= empty.bytes;
    close(null_fd);
    state.counters["terminal_writes"] = static_cast<double>(cost.writes);
    state.counters["terminal_bytes"] = static_cast<double>(cost.bytes);
    state.counters["batches"] = static_cast<double>(pasted ? (line.size() + 15) / 16 : line.size());
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * (line.size() + 1)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A flood of typed 1s, size bytes long.
std::string flood_of(std::size_t size) { return std::string(size, '1'); }

void decoder_flood(benchmark::State& state)
{
    const std::string flood = flood_of(static_cast<std::size_t>(state.range(0)));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(flood.data());
    std::size_t keys = 0;
    std::size_t most_held = 0;
    for (auto _ : state) {
        quadrix::platform::KeyDecoder decoder;
        for (std::size_t at = 0; at < flood.size(); at += DecodedKeyboard::read_size) {
            decoder.push({bytes + at, std::min(DecodedKeyboard::read_size, flood.size() - at)});
            most_held = std::max(most_held, decoder.held());
            while (auto key = decoder.next()) {
                benchmark::DoNotOptimize(key);
                ++keys;
            }
        }
    }
    state.counters["keys_per_second"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["most_held"] = static_cast<double>(most_held);
}

// The flood into the entry, which keeps 255 characters at most, then Ctrl-U
// and a year: the line given back is the year alone.
void entry_flood(benchmark::State& state)
{
    const std::string keys = flood_of(static_cast<std::size_t>(state.range(0))) + std::string("\x15") + "1998\r";
    const int null_fd = open("/dev/null", O_WRONLY);
    EntryCost cost{};
    for (auto _ : state) {
        cost = enter_keys(keys, Arrival::AllThere, null_fd, "1998");
    }
    close(null_fd);
    state.counters["keys_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * keys.size()), benchmark::Counter::kIsRate);
    state.counters["most_held"] = static_cast<double>(cost.most_held);
    state.counters["terminal_bytes"] = static_cast<double>(cost.bytes);
}

}  // namespace

BENCHMARK_CAPTURE(entry_terminal_cost, typed, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(entry_terminal_cost, pasted, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(decoder_flood)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(entry_flood)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
