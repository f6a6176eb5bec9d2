#pragma once

// What the fault handlers of every machine share: the run's handler, the
// stack overflow's fixed end, and the arithmetic of resuming out of a
// handler into ordinary code, as if the faulting instruction had called
// it. All of it may run in signal or exception context: atomics, copies of
// fixed bytes, arithmetic. No system header: each machine hands over the
// fields of its own context.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/numeric_fault.hpp"

namespace quadrix::platform {

// What a stack overflow does: gives the terminal or console back (GIVE_BACK,
// async-signal-safe; may be null), writes the report's fixed bytes to
// standard output and ends with status 255.
struct StackOverflowEnd {
    void (*give_back)() = nullptr;
    std::string_view report;  // copied; at most stack_overflow_report_capacity bytes
};
inline constexpr std::size_t stack_overflow_report_capacity = 128;

class FaultCore {
public:
    // The run's handler and the overflow's end, at each take-over; none at
    // the give-back.
    void take_over(NumericFaultHandler handler, const StackOverflowEnd& overflow);
    void give_back() { take_over(nullptr, {}); }

    NumericFaultHandler handler() const { return m_handler.load(); }

    // For the overflow's handler: gives the terminal back, and the bytes to
    // write before the end.
    std::string_view give_back_for_overflow() const;

    // Where a resumed fault goes: the run's handler, which ends the run.
    // Returns only when there is none.
    void report(std::uintptr_t fault) const;

private:
    std::atomic<NumericFaultHandler> m_handler{nullptr};
    std::atomic<void (*)()> m_overflow_give_back{nullptr};
    char m_overflow_report[stack_overflow_report_capacity] = {};
    std::atomic<std::size_t> m_overflow_report_size{0};
    static_assert(std::atomic<NumericFaultHandler>::is_always_lock_free);
    static_assert(std::atomic<std::size_t>::is_always_lock_free);
};

// x86-64: the resumed code's stack pointer, 128 bytes below the
// interrupted one and aligned as before a call. On POSIX that steps over
// the interrupted frame's red zone; on Windows it leaves the interrupted
// frame whole for an unwind to walk, with room for the home space.
constexpr std::uint64_t x86_64_resume_stack(std::uint64_t interrupted)
{
    return (interrupted - 128) & ~std::uint64_t{15};
}

// x86-64: the numeric unit as the resumed code needs it: no x87 or SSE
// exception flag, the x87 register stack empty (an empty tag word in both
// the full and the abridged form), or the first x87 instruction of the
// report would fault again.
template <typename Status, typename Tags, typename Mxcsr>
constexpr void clear_x86_64_faults(Status& x87_status, Tags& x87_tags, Mxcsr& mxcsr)
{
    x87_status = 0;  // no exception flags, top of stack 0
    x87_tags = 0;
    mxcsr &= ~Mxcsr{0x003F};
}

}  // namespace quadrix::platform
