// The fault handlers of SIGFPE and SIGSEGV. What they do in signal context
// is async-signal-safe (POSIX.1-2017, 2.4.3): read the signal's code and
// context, rewrite the context, sigaction(2), sigprocmask(2), raise(3),
// write(2) and _exit(2). The report of a fault is ordinary code.
//
// A numeric fault is synchronous: the faulting instruction raised it, and
// the code it interrupted is never resumed. So the handler leaves signal
// context before anything else happens: it rewrites the interrupted
// context so that sigreturn resumes, on the main stack, in
// resume_after_fault(fault), as if the faulting instruction had called it:
//   x86-64   rip; rsp below the interrupted one's 128-byte red zone,
//            aligned as at a call, the faulting address as return address;
//            rdi = the fault. The x87 and SSE exception flags are cleared
//            and the x87 register stack emptied, or the first x87
//            instruction of the report would fault again.
//   aarch64  pc; sp aligned to 16; x0 = the fault; x30 = the faulting pc.
//   s390x    psw.addr; r15 below the interrupted frame's 160-byte save
//            area; r2 = the fault; r14 = the faulting address.
// The kernel puts back the signal mask and leaves the alternate stack as
// it returns, so the report runs with nothing blocked, as any other code
// (no siglongjmp: the frames it would cross need not have trivial
// destructors). A target without one of these rewrites gives the terminal
// back and dies of the signal, through the handler found before.
//
// A stack overflow cannot resume anywhere: the main stack is full. Its
// handler runs on the alternate stack, gives the terminal back, writes the
// fixed bytes of the report that it was handed at install, and _exit(255)s.
//
// What is not a fault of ours (a SIGFPE that a process sent, a SIGSEGV
// elsewhere) goes to the handler found before, with the signal unblocked.

#include "posix/faults.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ucontext.h>
#include <unistd.h>

#include "cpu/fault_core.hpp"
#include "posix/fd_io.hpp"
#include "posix/system_calls.hpp"
#include "posix/system_codes.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUADRIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUADRIX_ASAN 1
#endif
#endif
#ifdef QUADRIX_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace quadrix::posix {

namespace {

platform::FaultCore g_core;
struct sigaction g_previous_fpe {};
struct sigaction g_previous_segv {};
bool g_installed = false;

// How far from the interrupted stack pointer an access at the stack's end
// lands: below it, a push, a call or a probe of a large frame, as far as the
// kernel's guard gap; above it, a frame just made.
constexpr std::uintptr_t reach_below_stack_pointer = std::uintptr_t{1024} * 1024;
constexpr std::uintptr_t reach_above_stack_pointer = std::uintptr_t{64} * 1024;

std::uint16_t x87_status_of(void* context)
{
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (uc != nullptr && uc->uc_mcontext.fpregs != nullptr) {
        return uc->uc_mcontext.fpregs->swd;
    }
#else
    (void)context;
#endif
    return 0;
}

void set_unblocked(int signal_number, sigset_t* before)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    (void)QUADRIX_SYSTEM(sigprocmask)(SIG_UNBLOCK, &only, before);
}

// Hands the signal to the handler found before, and takes it back if that
// one comes back (an ignored signal).
void pass_on(int signal_number, const struct sigaction& previous)
{
    struct sigaction ours {};
    (void)QUADRIX_SYSTEM(sigaction)(signal_number, &previous, &ours);
    sigset_t before;
    set_unblocked(signal_number, &before);
    (void)QUADRIX_SYSTEM(raise)(signal_number);
    (void)QUADRIX_SYSTEM(sigprocmask)(SIG_SETMASK, &before, nullptr);
    (void)QUADRIX_SYSTEM(sigaction)(signal_number, &ours, nullptr);
}

[[noreturn]] void die_of(int signal_number)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)QUADRIX_SYSTEM(sigaction)(signal_number, &fallback, nullptr);
    set_unblocked(signal_number, nullptr);
    (void)QUADRIX_SYSTEM(raise)(signal_number);
    QUADRIX_SYSTEM(_exit)(128 + signal_number);
}

// Where a numeric fault goes on once its handler has returned: ordinary
// code on the main stack.
[[noreturn]] [[gnu::used]] void resume_after_fault(std::uintptr_t fault)
{
#ifdef QUADRIX_ASAN
    // The frames below the faulting one never returned.
    __asan_handle_no_return();
#endif
    g_core.report(fault);
    // No handler to end the run: die of the fault as if untouched.
    pass_on(SIGFPE, g_previous_fpe);
    die_of(SIGFPE);
}

// Makes sigreturn resume in resume_after_fault(fault); false on a target
// without that rewrite.
bool resume_out_of_handler(void* context, platform::NumericFault fault)
{
    auto* uc = static_cast<ucontext_t*>(context);
    if (uc == nullptr) {
        return false;
    }
    const auto target = reinterpret_cast<std::uintptr_t>(&resume_after_fault);
    const auto code = static_cast<std::uintptr_t>(fault);
#if defined(__x86_64__)
    auto& registers = uc->uc_mcontext.gregs;
    const auto faulting = static_cast<std::uintptr_t>(registers[REG_RIP]);
    std::uintptr_t sp = platform::x86_64_resume_stack(static_cast<std::uintptr_t>(registers[REG_RSP]));
    sp -= sizeof(std::uintptr_t);                                          // the return address a call pushes
    std::memcpy(reinterpret_cast<void*>(sp), &faulting, sizeof faulting);  // NOLINT(performance-no-int-to-ptr)
    registers[REG_RSP] = static_cast<greg_t>(sp);
    registers[REG_RIP] = static_cast<greg_t>(target);
    registers[REG_RDI] = static_cast<greg_t>(code);
    if (auto* fp = uc->uc_mcontext.fpregs; fp != nullptr) {
        platform::clear_x86_64_faults(fp->swd, fp->ftw, fp->mxcsr);
    }
    return true;
#elif defined(__aarch64__)
    auto& machine = uc->uc_mcontext;
    machine.regs[30] = machine.pc;
    machine.sp = static_cast<std::uintptr_t>(machine.sp) & ~std::uintptr_t{15};
    machine.regs[0] = code;
    machine.pc = target;
    return true;
#elif defined(__s390x__)
    auto& machine = uc->uc_mcontext;
    machine.gregs[14] = machine.psw.addr;
    machine.gregs[15] = (static_cast<std::uintptr_t>(machine.gregs[15]) - 160) & ~std::uintptr_t{7};
    machine.gregs[2] = code;
    machine.psw.addr = target;
    return true;
#else
    (void)target;
    (void)code;
    return false;
#endif
}

void on_sigfpe(int, siginfo_t* info, void* context)
{
    const int code = info != nullptr ? info->si_code : 0;
    if (sent_by_a_process(code)) {
        pass_on(SIGFPE, g_previous_fpe);
        return;
    }
    const platform::NumericFault fault = numeric_fault_of(code, x87_status_of(context));
    if (g_core.handler() != nullptr && resume_out_of_handler(context, fault)) {
        return;  // into resume_after_fault
    }
    // Nothing can report it here: the terminal back, and die of it.
    pass_on(SIGFPE, g_previous_fpe);
    die_of(SIGFPE);
}

// The interrupted code's stack pointer; nothing on a target whose context
// is not read here.
std::optional<std::uintptr_t> stack_pointer_of(const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (uc == nullptr) {
        return std::nullopt;
    }
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#elif defined(__s390x__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[15]);
#else
    return std::nullopt;
#endif
}

// Whether a SIGSEGV is the stack overflowing: an access that faulted close
// to the stack pointer. The stack's own pages never fault, and the kernel
// grows it on an access below them while its size limit allows, so a fault
// that close is the stack at its end. No bound is asked at the start: the
// context says where the stack is.
bool stack_overflowed(const siginfo_t* info, const void* context)
{
    const std::optional<std::uintptr_t> sp = stack_pointer_of(context);
    if (info == nullptr || info->si_code <= 0 || !sp) {
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    return address < *sp ? *sp - address <= reach_below_stack_pointer : address - *sp < reach_above_stack_pointer;
}

[[noreturn]] void end_on_stack_overflow()
{
    const std::string_view report = g_core.give_back_for_overflow();
    (void)write_all(1, report.data(), report.size());
    QUADRIX_SYSTEM(_exit)(255);
}

void on_sigsegv(int, siginfo_t* info, void* context)
{
    if (g_core.handler() != nullptr && stack_overflowed(info, context)) {
        end_on_stack_overflow();
    }
    pass_on(SIGSEGV, g_previous_segv);
    // Not a fault anyone handles: die of it.
    die_of(SIGSEGV);
}

}  // namespace

void install_numeric_fault_handler(platform::NumericFaultHandler handler, const platform::StackOverflowEnd& overflow)
{
    g_core.take_over(handler, overflow);
    if (g_installed) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = on_sigfpe;
    sigemptyset(&action.sa_mask);
    // On the alternate stack, with the signal blocked, as every handler of
    // the session: the report runs once the handler has returned.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    g_installed = QUADRIX_SYSTEM(sigaction)(SIGFPE, &action, &g_previous_fpe) == 0;
    // An overflowed stack can run no handler: this one has the alternate
    // stack that the terminal session set up.
    action.sa_sigaction = on_sigsegv;
    (void)QUADRIX_SYSTEM(sigaction)(SIGSEGV, &action, &g_previous_segv);
}

void disarm_numeric_fault_handler() { g_core.give_back(); }

void restore_numeric_fault_handler()
{
    if (g_installed) {
        (void)QUADRIX_SYSTEM(sigaction)(SIGFPE, &g_previous_fpe, nullptr);
        (void)QUADRIX_SYSTEM(sigaction)(SIGSEGV, &g_previous_segv, nullptr);
        g_installed = false;
    }
    g_core.give_back();
}

}  // namespace quadrix::posix
