// quadrix.exe with one thing done on purpose, for what a user cannot make
// happen at will. QUADRIX_TRIAL names it:
//
// - a fault, raised when the year entry has read its first key or input
//   byte, inside the real frame with the real fault handler:
//   invalid-operation, denormal, divide-by-zero, overflow, stack-fault (the
//   x87 unit's), integer-divide, sse-divide-by-zero, sse-traps (an SSE fault
//   as Windows reports it, STATUS_FLOAT_MULTIPLE_TRAPS with its MXCSR),
//   stack-overflow;
// - unflushed-line: a line left in standard error's buffer, which only the C
//   library's own end flushes (exit, or its DLL detach).
//
// Where a fault resumes the run, the numeric unit must be clear and the
// vector registers as the fault left them, or nothing of the exception's
// frame was written before it was done with: otherwise a line on standard
// error says what is wrong. Only tests build this program.

#include <windows.h>

#include <cpuid.h>
#include <xmmintrin.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/frame.hpp"
#include "seasons/x87_extended.hpp"
#include "stack_exhaustion.hpp"
#include "windows/machine.hpp"

namespace {

using quadrix::platform::NumericFault;
using quadrix::seasons::X87Extended;

std::string_view trial_name()
{
    const char* name = std::getenv("QUADRIX_TRIAL");
    return name != nullptr ? name : "";
}

void say(std::string_view line)
{
    DWORD written = 0;
    (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The upper halves of the 16 AVX registers, each its own mark: no code
// between the fault and the check touches them, so they come back as the
// fault left them unless its saved state was overwritten.
struct alignas(16) Half {
    std::uint64_t low;
    std::uint64_t high;
};
std::array<Half, 16> g_marks;

bool has_avx()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
        return false;
    }
    unsigned low = 0;
    unsigned high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6) == 0x6;  // the SSE and AVX states both kept by the system
}

#define QUADRIX_EACH_YMM(op)                                                                                           \
    op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7) op(8) op(9) op(10) op(11) op(12) op(13) op(14) op(15)

void mark_vector_registers()
{
    for (std::size_t i = 0; i < g_marks.size(); ++i) {
        g_marks[i] = {0x5A5A5A5A00000000U + i, 0xA5A5A5A5A5A5A5A5U};
    }
#define QUADRIX_MARK(n) "vinsertf128 $1, " #n "*16(%0), %%ymm" #n ", %%ymm" #n "\n\t"
    asm volatile(QUADRIX_EACH_YMM(QUADRIX_MARK) : : "r"(g_marks.data()) : "memory");
#undef QUADRIX_MARK
}

bool vector_registers_marked()
{
    std::array<Half, 16> now{};
#define QUADRIX_READ(n) "vextractf128 $1, %%ymm" #n ", " #n "*16(%0)\n\t"
    asm volatile(QUADRIX_EACH_YMM(QUADRIX_READ) : : "r"(now.data()) : "memory");
#undef QUADRIX_READ
    return std::memcmp(now.data(), g_marks.data(), sizeof now) == 0;
}

bool g_marked = false;
quadrix::platform::NumericFaultHandler g_frame_handler = nullptr;

// The resumed run, before the frame's handler: it must find the unit as the
// handler promises.
[[noreturn]] void on_resumed_fault(NumericFault fault)
{
    if (g_marked && !vector_registers_marked()) {
        say("quadrix_trial: the vector registers came back changed\n");
    }
    alignas(16) std::array<std::uint8_t, 512> state{};
    asm volatile("fxsave %0" : "=m"(state));
    std::uint16_t status = 0;
    std::uint32_t mxcsr = 0;
    std::memcpy(&status, &state[2], sizeof status);
    std::memcpy(&mxcsr, &state[24], sizeof mxcsr);
    const std::uint8_t tags = state[4];  // a bit set for each register in use
    if ((status & 0x38FF) != 0 || tags != 0 || (mxcsr & 0x3F) != 0) {
        char line[128];
        std::snprintf(line, sizeof line, "quadrix_trial: resumed with x87 status %04X, tags %02X, MXCSR %04X\n", status,
                      tags, static_cast<unsigned>(mxcsr));
        say(line);
    }
    g_frame_handler(fault);
    std::abort();  // not reached: the frame's handler ends the run
}

volatile double g_zero = 0.0;
volatile double g_one = 1.0;
volatile double g_large = DBL_MAX;
volatile double g_denormal = DBL_TRUE_MIN;
volatile double g_two = 2.0;  // not a constant, or the product would skip the x87 unit
volatile double g_sink = 0.0;
volatile int g_integer_seven = 7;
volatile int g_integer_zero = 0;
volatile int g_integer_sink = 0;
using quadrix::testing::exhaust_stack;

constexpr unsigned mxcsr_zero_divide_mask = 0x0200;
constexpr unsigned mxcsr_denormal_flag = 0x0002;
constexpr unsigned mxcsr_zero_divide_flag = 0x0004;

[[gnu::noinline]] void raise_fault(std::string_view name)
{
    g_marked = has_avx();
    if (g_marked) {
        mark_vector_registers();
    }
    if (name == "invalid-operation") {
        g_sink = store(X87Extended(g_zero) / X87Extended(g_zero));
    } else if (name == "denormal") {
        g_sink = store(X87Extended(g_denormal) * X87Extended(g_two));
    } else if (name == "divide-by-zero") {
        g_sink = store(X87Extended(g_one) / X87Extended(g_zero));
    } else if (name == "overflow") {
        // The product fits the extended range; its store to a double does not.
        g_sink = store(X87Extended(g_large) * X87Extended(g_large));
    } else if (name == "stack-fault") {
        // A ninth value onto the full register stack.
        asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfwait");
    } else if (name == "integer-divide") {
        g_integer_sink = g_integer_seven / g_integer_zero;
    } else if (name == "sse-divide-by-zero") {
        _mm_setcsr(_mm_getcsr() & ~mxcsr_zero_divide_mask);
        g_sink = g_one / g_zero;
    } else if (name == "sse-traps") {
        // Two flags, only one of them unmasked: that one is the fault.
        _mm_setcsr((_mm_getcsr() & ~mxcsr_zero_divide_mask) | mxcsr_denormal_flag | mxcsr_zero_divide_flag);
        RaiseException(0xC00002B5U /* STATUS_FLOAT_MULTIPLE_TRAPS */, 0, 0, nullptr);
    } else if (name == "stack-overflow") {
        g_integer_sink = exhaust_stack(0);
    }
}

// Once, at the first key or byte the entry reads.
void at_first_read()
{
    static bool done = false;
    if (!done) {
        done = true;
        raise_fault(trial_name());
    }
}

class TrialKeyboard final : public quadrix::platform::Keyboard {
public:
    explicit TrialKeyboard(quadrix::platform::Keyboard& keys) : m_keys(keys) {}

    quadrix::platform::KeyPress read_key() override
    {
        const quadrix::platform::KeyPress key = m_keys.read_key();
        at_first_read();
        return key;
    }
    bool key_waiting() override { return m_keys.key_waiting(); }
    void discard_typed_ahead() override { m_keys.discard_typed_ahead(); }
    void wait_for_any_key() override { m_keys.wait_for_any_key(); }

private:
    quadrix::platform::Keyboard& m_keys;
};

class TrialHandles final : public quadrix::platform::StandardHandles {
public:
    explicit TrialHandles(quadrix::platform::StandardHandles& handles) : m_handles(handles) {}

    bool input_is_console() const override { return m_handles.input_is_console(); }
    bool output_is_console() const override { return m_handles.output_is_console(); }
    std::optional<std::uint8_t> read_input_byte() override
    {
        const std::optional<std::uint8_t> byte = m_handles.read_input_byte();
        at_first_read();
        return byte;
    }
    std::optional<quadrix::platform::OutputFailure> write_output_byte(std::uint8_t byte) override
    {
        return m_handles.write_output_byte(byte);
    }
    std::size_t write_output(std::span<const std::uint8_t> bytes,
                             std::optional<quadrix::platform::OutputFailure>& failure) override
    {
        return m_handles.write_output(bytes, failure);
    }

private:
    quadrix::platform::StandardHandles& m_handles;
};

// The machine's numeric unit, with the check before the frame's fault
// handler.
class TrialNumericUnit final : public quadrix::platform::NumericUnit {
public:
    explicit TrialNumericUnit(quadrix::windows::Machine& machine) : m_machine(machine) {}

    void set_numeric_mode() override { m_machine.set_numeric_mode(); }
    void take_over_faults(quadrix::platform::NumericFaultHandler handler, std::string_view report) override
    {
        g_frame_handler = handler;
        m_machine.take_over_faults(&on_resumed_fault, report);
    }
    void give_back_faults() override { m_machine.give_back_faults(); }

private:
    quadrix::windows::Machine& m_machine;
};

}  // namespace

int main()
{
    if (trial_name() == "unflushed-line") {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::fputs("quadrix_trial: the C library's end ran\n", stderr);
    }
    quadrix::windows::Machine machine;
    const quadrix::platform::Platform real = machine.platform();
    TrialKeyboard keyboard(real.keyboard);
    TrialHandles handles(real.handles);
    TrialNumericUnit numeric_unit(machine);
    quadrix::runtime::Frame frame(
        {real.screen, keyboard, handles, real.environment, numeric_unit, real.timer, real.process});
    frame.run();
}
