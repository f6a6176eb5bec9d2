#include "platform/numeric_faults.hpp"

#include <csignal>
#include <ucontext.h>

namespace quadrix::platform {

namespace {

NumericFaultHandler g_handler = nullptr;
struct sigaction g_previous {};
bool g_installed = false;

// The x87 status word's stack-fault flag: an invalid operation that was an
// overflow or underflow of the register stack.
constexpr std::uint16_t stack_fault_flag = 0x0040;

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

void on_sigfpe(int, siginfo_t* info, void* context)
{
    const NumericFault fault = classify_numeric_fault(info != nullptr ? info->si_code : 0, x87_status_of(context));
    if (g_handler != nullptr) {
        g_handler(fault);
    }
    // A handler that returned would fault again at once: die of the signal.
    signal(SIGFPE, SIG_DFL);
    raise(SIGFPE);
}

}  // namespace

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
    struct sigaction action {};
    action.sa_sigaction = on_sigfpe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    g_installed = sigaction(SIGFPE, &action, &g_previous) == 0;
}

void restore_numeric_fault_handler()
{
    if (g_installed) {
        (void)sigaction(SIGFPE, &g_previous, nullptr);
        g_installed = false;
    }
    g_handler = nullptr;
}

}  // namespace quadrix::platform
