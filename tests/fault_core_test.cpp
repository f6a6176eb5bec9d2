// The fault core that every machine's fault handler shares: what reaches
// the run's handler, and what a stack overflow gives back and writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cpu/fault_core.hpp"

namespace {

using quadrix::platform::FaultCore;
using quadrix::platform::NumericFault;
using quadrix::platform::stack_overflow_report_capacity;
using quadrix::platform::StackOverflowEnd;

// What the handlers saw: C functions, as a handler in signal context is.
NumericFault g_reported = NumericFault::Other;
int g_reports = 0;
int g_give_backs = 0;

void record_fault(NumericFault fault)
{
    g_reported = fault;
    ++g_reports;
}
void record_give_back() { ++g_give_backs; }

TEST(FaultCore, AResumedFaultReachesTheRunsHandlerOnlyWhileItHasOne)
{
    FaultCore core;
    g_reports = 0;
    core.report(static_cast<std::uintptr_t>(NumericFault::DivideByZero));
    EXPECT_EQ(g_reports, 0) << "before the take-over";
    core.take_over(record_fault, {});
    core.report(static_cast<std::uintptr_t>(NumericFault::StackFault));
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(g_reported, NumericFault::StackFault);
    core.give_back();
    EXPECT_EQ(core.handler(), nullptr);
    core.report(static_cast<std::uintptr_t>(NumericFault::Overflow));
    EXPECT_EQ(g_reports, 1) << "after the give-back";
}

TEST(FaultCore, TheOverflowGivesBackAndHasTheFixedBytesUpToItsCapacity)
{
    const std::string whole(stack_overflow_report_capacity, 'r');
    const struct {
        std::string report;
        std::string written;
    } cases[] = {
        {"", ""},
        {"\r\nStack overflow\r\n", "\r\nStack overflow\r\n"},
        {whole, whole},
        {whole + "cut", whole},  // the rest cannot be copied ahead of time
    };
    for (const auto& test : cases) {
        FaultCore core;
        core.take_over(record_fault, StackOverflowEnd{record_give_back, test.report});
        g_give_backs = 0;
        EXPECT_EQ(core.give_back_for_overflow(), test.written) << test.report.size() << " bytes";
        EXPECT_EQ(g_give_backs, 1);
    }
}

TEST(FaultCore, ANewTakeOverReplacesTheOverflowsEndAndAGiveBackClearsIt)
{
    FaultCore core;
    core.take_over(record_fault, StackOverflowEnd{record_give_back, "first report"});
    core.take_over(record_fault, StackOverflowEnd{nullptr, "second"});
    g_give_backs = 0;
    EXPECT_EQ(core.give_back_for_overflow(), "second");
    EXPECT_EQ(g_give_backs, 0);
    core.give_back();
    EXPECT_EQ(core.give_back_for_overflow(), "");
}

TEST(FaultCore, TheX86_64ResumeStackStepsOver128BytesAlignedAsBeforeACall)
{
    const struct {
        std::uint64_t interrupted;
        std::uint64_t resumed;
    } cases[] = {
        {0x7ffc0000'1000, 0x7ffc0000'0f80},
        {0x7ffc0000'1008, 0x7ffc0000'0f80},  // a misaligned one goes further down
        {0x7ffc0000'100f, 0x7ffc0000'0f80},
        {0x7ffc0000'1010, 0x7ffc0000'0f90},
    };
    for (const auto& test : cases) {
        const std::uint64_t resumed = quadrix::platform::x86_64_resume_stack(test.interrupted);
        EXPECT_EQ(resumed, test.resumed) << std::hex << test.interrupted;
        EXPECT_LE(resumed + 128, test.interrupted);
        EXPECT_EQ(resumed % 16, 0U);
    }
}

TEST(FaultCore, TheX86_64NumericStateKeepsTheMasksAndTheModes)
{
    std::uint16_t status = 0x38a5;  // flags, a stack fault and a top of stack
    std::uint8_t tags = 0xff;       // the abridged form: every register full
    std::uint32_t mxcsr = 0x1fbf;   // every mask, flush-to-zero off, every flag
    quadrix::platform::clear_x86_64_faults(status, tags, mxcsr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tags, 0);
    EXPECT_EQ(mxcsr, 0x1f80U);
}

}  // namespace
