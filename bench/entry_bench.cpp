// The line entry through the key decoder and the renderer: what a typed and a
// pasted 40-character line cost the terminal, and the time per key press.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/number_entry.hpp"
#include "platform/key_decoder.hpp"
#include "platform/memory_platform.hpp"
#include "platform/terminal_renderer.hpp"
#include "runtime/messages.hpp"

namespace {

using quadrix::platform::KeyPress;

// Terminal bytes as the keyboard: all at once (a paste) or one per wait.
class DecodedKeyboard final : public quadrix::platform::Keyboard {
public:
    DecodedKeyboard(std::string bytes, bool at_once) : m_bytes(std::move(bytes))
    {
        if (at_once) {
            feed(m_bytes.size());
        }
    }

    KeyPress read_key() override
    {
        if (m_peek) {
            const KeyPress key = *m_peek;
            m_peek.reset();
            return key;
        }
        for (;;) {
            if (auto key = m_decoder.next()) {
                return *key;
            }
            feed(1);
        }
    }
    bool key_waiting() override
    {
        if (!m_peek) {
            m_peek = m_decoder.next();
        }
        return m_peek.has_value();
    }
    void discard_typed_ahead() override {}

private:
    void feed(std::size_t count)
    {
        count = std::min(count, m_bytes.size() - m_position);
        m_decoder.push({reinterpret_cast<const std::uint8_t*>(m_bytes.data()) + m_position, count});
        m_position += count;
    }

    std::string m_bytes;
    std::size_t m_position = 0;
    quadrix::platform::KeyDecoder m_decoder;
    std::optional<KeyPress> m_peek;
};

class Services final : public quadrix::app::RunTimeServices {
public:
    std::optional<std::string_view> MessageText(std::uint16_t number) const override
    {
        return quadrix::runtime::MessageText(number);
    }

private:
    void end_program() override { std::abort(); }
    void break_program() override { std::abort(); }
    void raise_run_time_error(quadrix::app::RunTimeError, quadrix::app::CallSite) override { std::abort(); }
};

const std::string line = "1998 is the year, 2000 was a leap year..";  // 40 characters

struct EntryCost {
    std::uint64_t writes;
    std::uint64_t bytes;
};

EntryCost enter_line(const std::string& text, bool pasted, int null_fd)
{
    quadrix::platform::MemoryPlatform machine;
    quadrix::platform::CellScreen screen(25, 80);
    quadrix::platform::TerminalRenderer renderer(screen, null_fd);
    screen.attach(&renderer);
    renderer.start(25, 80);
    DecodedKeyboard keyboard(text + "\r", pasted);
    quadrix::console::Console console(quadrix::platform::Platform{screen, keyboard, machine, machine});
    console.ClearScreen();
    const EntryCost before{renderer.writes(), renderer.bytes_written()};
    Services services;
    quadrix::app::Program program{console, keyboard, machine, services, quadrix::seasons::NumericBackend::Software};
    quadrix::app::NumberEntry entry(program);
    benchmark::DoNotOptimize(entry.ReadEntryLine());
    return {renderer.writes() - before.writes, renderer.bytes_written() - before.bytes};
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

}  // namespace

BENCHMARK_CAPTURE(entry_terminal_cost, typed, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(entry_terminal_cost, pasted, true)->Unit(benchmark::kMicrosecond);
