// Faults of the numeric unit raised on purpose, in a child process with the
// program's numeric mode and the real fault handler: each ends the run with
// the report of its error, written by ordinary code once the handler has
// returned.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>

#include "cpu/numeric_mode.hpp"
#include "memory/memory_platform.hpp"
#include "posix/faults.hpp"
#include "runtime/frame.hpp"
#ifdef QUADRIX_HAVE_X87
#include "seasons/x87_extended.hpp"
#endif
#include "stack_exhaustion.hpp"

namespace {

using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;

// The real numeric unit and fault handler; the end hands what was written to
// the parent through standard output. An end still in signal context (on
// the alternate stack, or with SIGFPE blocked) exits with
// in_signal_context instead of its status.
constexpr int in_signal_context = 98;

bool runs_in_signal_context()
{
    stack_t stack{};
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaltstack(nullptr, &stack);
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return (stack.ss_flags & SS_ONSTACK) != 0 || sigismember(&blocked, SIGFPE) == 1 ||
           sigismember(&blocked, SIGSEGV) == 1;
}

// The real numeric unit and fault handlers, as the POSIX machine has them.
class ChildNumericUnit final : public quadrix::platform::NumericUnit {
public:
    void set_numeric_mode() override { quadrix::platform::set_program_numeric_mode(); }
    void take_over_faults(quadrix::platform::NumericFaultHandler handler, std::string_view report) override
    {
        quadrix::posix::install_numeric_fault_handler(handler, {nullptr, report});
    }
    void give_back_faults() override { quadrix::posix::restore_numeric_fault_handler(); }
};

class ChildProcess final : public quadrix::platform::Process {
public:
    explicit ChildProcess(MemoryPlatform& machine) : m_machine(machine) {}

    void write_diagnostic(std::string_view line) override { m_machine.write_diagnostic(line); }

protected:
    void end_process(int status) override
    {
        const bool in_handler = runs_in_signal_context();
        const std::string out = m_machine.output();  // a copy: the end can allocate
        (void)!write(1, out.data(), out.size());
        _exit(in_handler ? in_signal_context : status);
    }

private:
    MemoryPlatform& m_machine;
};

struct ChildEnd {
    int status = -1;
    std::string output;
};

// In a child: what the handler passes on goes to the default, not to a
// sanitizer's report, and the handlers get a stack of their own, as the
// terminal session gives them.
void prepare_child_signals()
{
    signal(SIGFPE, SIG_DFL);
    signal(SIGSEGV, SIG_DFL);
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
}

// Starts the run in a child, lets it reach the year entry, then does fault().
ChildEnd run_fault(const std::function<void()>& fault)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        prepare_child_signals();
        MemoryPlatform machine({.output_is_console = false});
        ChildNumericUnit numeric_unit;
        ChildProcess process(machine);
        quadrix::runtime::Frame frame({machine.screen(), machine, machine, machine, numeric_unit, machine, process});
        try {
            frame.run();
        } catch (const KeyScriptExhausted&) {
        }
        fault();
        _exit(99);  // the fault did not end the run
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        end.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return end;
}

// The report that ends a run with this fault of the numeric unit.
std::string report_of(const std::string& message)
{
    return "\r\n" + message + " in module QUADRIX  at address 1F4C:0D42\r\n";
}

// A SIGFPE with the code the kernel gives a fault, queued by the process to
// its own thread, as only it may: the handler takes it for a fault of the
// numeric unit on any CPU, and its rewrite of the interrupted context is
// what brings the report back to ordinary code.
void queue_fault_to_self(int code)
{
    siginfo_t info{};
    info.si_signo = SIGFPE;
    info.si_code = code;
    (void)syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), SIGFPE, &info);
}

#if defined(__x86_64__) || defined(__s390x__)
// A CPU whose integer division traps.
// Both unknown: the compiler computes 1 / x without a division.
volatile int g_integer_seven = 7;
volatile int g_integer_zero = 0;
volatile int g_integer_sink = 0;

// The division itself, which the undefined-behaviour sanitizer would report
// before the CPU could fault.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int dividend, int divisor) { return dividend / divisor; }
#endif

TEST(SignalFaults, AFaultResumesOutOfTheHandlerIntoItsReportOnThisCpu)
{
    const struct {
        const char* name;
        std::function<void()> fault;
        std::string message;
        int status;
    } cases[] = {
        {"integer division, as the kernel codes it", [] { queue_fault_to_self(FPE_INTDIV); }, "Division by zero", 11},
        {"overflow, as the kernel codes it", [] { queue_fault_to_self(FPE_FLTOVF); }, "Overflow", 6},
        {"denormal operand, as the kernel codes it", [] { queue_fault_to_self(FPE_FLTUND); }, "Illegal function call",
         5},
#if defined(__x86_64__) || defined(__s390x__)
        {"integer division", [] { g_integer_sink = divide(g_integer_seven, g_integer_zero); }, "Division by zero", 11},
#endif
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ChildEnd end = run_fault(test.fault);
        EXPECT_EQ(end.status, test.status) << (end.status == in_signal_context ? "reported in signal context" : "");
        const std::string report = report_of(test.message);
        ASSERT_GE(end.output.size(), report.size());
        EXPECT_EQ(end.output.substr(end.output.size() - report.size()), report);
    }
}

using quadrix::testing::exhaust_stack;

volatile int g_depth_sink = 0;

// An address far from the stack, in the low pages that are never mapped.
volatile std::uintptr_t g_low_address = 4096;

TEST(SignalFaults, WhatIsAndIsNotTheProgramsOwnFault)
{
    const struct {
        const char* name;
        std::function<void()> fault;
        int status;
        std::string output_end;
    } cases[] = {
        // The handler's own bytes and nothing else: no end sequence, no
        // console.
        {"stack overflow", [] { g_depth_sink = exhaust_stack(0); }, 255,
         "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
        // Sent by another process: no fault of the numeric unit.
        {"SIGFPE from kill", [] { kill(getpid(), SIGFPE); }, 128 + SIGFPE, ""},
        {"SIGSEGV elsewhere",
         [] {
             void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         },
         128 + SIGSEGV, ""},
        // Far from the stack pointer, as a null pointer's target is.
        {"SIGSEGV in the lowest pages",
         [] { *reinterpret_cast<volatile int*>(g_low_address) = 1; },  // NOLINT(performance-no-int-to-ptr)
         128 + SIGSEGV, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ChildEnd end = run_fault(test.fault);
        EXPECT_EQ(end.status, test.status);
        if (test.output_end.empty()) {
            EXPECT_EQ(end.output, "") << "no report";
        } else {
            EXPECT_EQ(end.output, test.output_end);
        }
    }
}

#ifdef QUADRIX_HAVE_X87

using quadrix::seasons::X87Extended;

volatile double g_zero = 0.0;
volatile double g_large = DBL_MAX;
volatile double g_denormal = DBL_TRUE_MIN;
// Not a constant: times an exact 2 the compiler may compute in double, away
// from the x87 unit, and the denormal operand would never reach it.
volatile double g_two = 2.0;
volatile double g_sink = 0.0;

TEST(NumericFaults, EachFaultGivesItsReport)
{
    const struct {
        const char* name;
        std::function<void()> fault;
        std::string message;
        int status;  // the error's number
    } cases[] = {
        {"division by zero", [] { g_sink = store(X87Extended(1.0) / X87Extended(g_zero)); }, "Division by zero", 11},
        {"invalid operation", [] { g_sink = store(X87Extended(g_zero) / X87Extended(g_zero)); }, "Overflow", 6},
        // The product fits the extended range; its store to a double does not.
        {"overflow", [] { g_sink = store(X87Extended(g_large) * X87Extended(g_large)); }, "Overflow", 6},
        {"denormal operand", [] { g_sink = store(X87Extended(g_denormal) * X87Extended(g_two)); },
         "Illegal function call", 5},
    };
    for (const auto& test : cases) {
        const ChildEnd end = run_fault(test.fault);
        EXPECT_EQ(end.status, test.status)
            << test.name << (end.status == in_signal_context ? ": reported in signal context" : "");
        const std::string report = report_of(test.message);
        ASSERT_GE(end.output.size(), report.size()) << test.name;
        EXPECT_EQ(end.output.substr(end.output.size() - report.size()), report) << test.name;
    }
}

TEST(NumericFaults, UnderflowAndInexactRaiseNothing)
{
    const ChildEnd end = run_fault([] {
        g_sink = store(X87Extended(1.0) / X87Extended(3.0));          // inexact
        g_sink = store(X87Extended(DBL_MIN) * X87Extended(DBL_MIN));  // underflow
    });
    EXPECT_EQ(end.status, 99) << "the run went on";
}

// Disarmed, as at the end of a run, the handlers still catch every signal
// but each ends the process as the action found before would: here the
// default, death by the signal, with no report.
TEST(SignalFaults, DisarmedHandlersEndAsTheDefaultWould)
{
    const struct {
        const char* name;
        std::function<void()> fault;
        int status;
    } cases[] = {
        {"division by zero", [] { g_sink = store(X87Extended(1.0) / X87Extended(g_zero)); }, 128 + SIGFPE},
        {"SIGFPE from kill", [] { kill(getpid(), SIGFPE); }, 128 + SIGFPE},
        {"stack overflow", [] { g_depth_sink = exhaust_stack(0); }, 128 + SIGSEGV},
        {"SIGSEGV elsewhere",
         [] {
             void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         },
         128 + SIGSEGV},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const pid_t pid = fork();
        if (pid == 0) {
            prepare_child_signals();
            quadrix::posix::install_numeric_fault_handler([](quadrix::platform::NumericFault) { _exit(97); },
                                                          {nullptr, "report"});
            quadrix::platform::set_program_numeric_mode();
            quadrix::posix::disarm_numeric_fault_handler();
            test.fault();
            _exit(99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), test.status);
    }
}

#endif  // QUADRIX_HAVE_X87

}  // namespace
