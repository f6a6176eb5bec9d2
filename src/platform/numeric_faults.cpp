#include "platform/numeric_faults.hpp"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

namespace quadrix::platform {

namespace {

NumericFaultHandler g_handler = nullptr;
struct sigaction g_previous_fpe {};
struct sigaction g_previous_segv {};
bool g_installed = false;
// The lowest address of the main stack, below which it cannot grow.
std::uintptr_t g_stack_low = 0;

// The x87 status word's stack-fault flag: an invalid operation that was an
// overflow or underflow of the register stack.
constexpr std::uint16_t stack_fault_flag = 0x0040;
// How far below the stack's limit a push can land: the guard gap.
constexpr std::uintptr_t guard_gap = std::uintptr_t{1024} * 1024;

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

// Hands the signal to the handler found before, and takes it back if that
// one comes back (an ignored signal).
void pass_on(int signal_number, const struct sigaction& previous)
{
    struct sigaction ours {};
    (void)sigaction(signal_number, &previous, &ours);
    (void)raise(signal_number);
    (void)sigaction(signal_number, &ours, nullptr);
}

void on_sigfpe(int, siginfo_t* info, void* context)
{
    const int code = info != nullptr ? info->si_code : 0;
    if (sent_by_a_process(code)) {
        pass_on(SIGFPE, g_previous_fpe);
        return;
    }
    const NumericFault fault = classify_numeric_fault(code, x87_status_of(context));
    if (g_handler != nullptr) {
        g_handler(fault);
    }
    // A handler that returned would fault again at once: die of the signal.
    signal(SIGFPE, SIG_DFL);
    raise(SIGFPE);
}

bool stack_overflowed(const siginfo_t* info)
{
    if (info == nullptr || info->si_code <= 0 || g_stack_low == 0) {
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    return address < g_stack_low + 4096 && address + guard_gap >= g_stack_low;
}

void on_sigsegv(int, siginfo_t* info, void*)
{
    if (g_handler != nullptr && stack_overflowed(info)) {
        g_handler(NumericFault::StackOverflow);
    }
    pass_on(SIGSEGV, g_previous_segv);
    // Not a fault anyone handles: die of it.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
}

// The main stack's top is the end of its page that holds the program's file
// name, which the kernel copies there first; the stack may grow from there
// down by its size limit. That costs two calls, where pthread_getattr_np
// reads /proc/self/maps, as long as the rest of the start-up: it is only
// asked when the stack has no limit.
void find_stack_low()
{
    rlimit limit{};
    // getauxval gives the name's address as an integer.
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
    if (name != nullptr && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t top = (reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + page) & ~(page - 1);
        if (limit.rlim_cur < top) {
            g_stack_low = top - limit.rlim_cur;
            return;
        }
    }
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        g_stack_low = reinterpret_cast<std::uintptr_t>(low);
    }
    pthread_attr_destroy(&attributes);
}

}  // namespace

bool sent_by_a_process(int signal_code) { return signal_code <= 0; }

NumericFault classify_numeric_fault(int signal_code, std::uint16_t x87_status)
{
    switch (signal_code) {
    case FPE_INTDIV:
        return NumericFault::IntegerDivide;
    case FPE_INTOVF:
        return NumericFault::IntegerOverflow;
    case FPE_FLTDIV:
        return NumericFault::DivideByZero;
    case FPE_FLTOVF:
        return NumericFault::Overflow;
    case FPE_FLTINV:
        return (x87_status & stack_fault_flag) != 0 ? NumericFault::StackFault : NumericFault::InvalidOperation;
    case FPE_FLTUND:
        // Underflow stays masked, so an unmasked fault reported this way is
        // the denormal operand, which the kernel files under underflow.
        return NumericFault::Denormal;
    default:
        return NumericFault::Other;
    }
}

void install_numeric_fault_handler(NumericFaultHandler handler)
{
    g_handler = handler;
    if (g_installed) {
        return;
    }
    find_stack_low();
    struct sigaction action {};
    action.sa_sigaction = on_sigfpe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    g_installed = sigaction(SIGFPE, &action, &g_previous_fpe) == 0;
    // An overflowed stack can run no handler: this one has the alternate
    // stack that the terminal session set up.
    action.sa_sigaction = on_sigsegv;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    (void)sigaction(SIGSEGV, &action, &g_previous_segv);
}

void restore_numeric_fault_handler()
{
    if (g_installed) {
        (void)sigaction(SIGFPE, &g_previous_fpe, nullptr);
        (void)sigaction(SIGSEGV, &g_previous_segv, nullptr);
        g_installed = false;
    }
    g_handler = nullptr;
}

}  // namespace quadrix::platform
