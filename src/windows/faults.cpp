// The fault handler: a vectored exception handler. A numeric fault is
// synchronous, and the code it interrupted is never resumed, so the handler
// leaves exception context before anything else happens: it rewrites the
// faulting thread's context so that it goes on, on its own stack, in
// resume_after_fault(fault), as if the faulting instruction had called it.
// The x87 and SSE exception flags are cleared and the x87 register stack
// emptied, or the first x87 instruction of the report would fault again.
// The report is then ordinary code, the handler long returned.
//
// The handler writes nothing to the stack. Below the faulting RSP lies the
// exception dispatcher's frame (Wine puts the record, the context and its
// extended state right there), in use until NtContinue has loaded the
// rewritten context. So the context starts a trampoline, with the faulting
// address in rdx and rsp 128 bytes below the interrupted one, aligned: room
// for the callee's home space that leaves the interrupted frame whole for an
// unwind to walk. The trampoline pushes the address as a call's return
// address, once the dispatcher's frame is dead, and jumps to
// resume_after_fault with the fault in rcx.
//
// A stack overflow cannot go on anywhere: the stack is full. Its handler
// runs in the guaranteed stack that install reserves, gives the console
// back, writes the fixed bytes of the report and ends the process with 255.

#include "windows/faults.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cpu/fault_core.hpp"
#include "windows/system_codes.hpp"

// rdx: the faulting address; rcx: the fault.
extern "C" void quadrix_resume_trampoline();
asm(".text\n"
    "quadrix_resume_trampoline:\n"
    "    pushq %rdx\n"
    "    jmp quadrix_resume_after_fault\n");

namespace quadrix::windows {

using platform::NumericFault;
using platform::NumericFaultHandler;

namespace {

platform::FaultCore g_core;
PVOID g_installed = nullptr;

// Room for the overflow's handler once the stack is exhausted.
constexpr ULONG overflow_guarantee = 64 * 1024;

[[noreturn]] [[gnu::used]] void resume_after_fault(std::uintptr_t fault) asm("quadrix_resume_after_fault");

void resume_after_fault(std::uintptr_t fault)
{
    g_core.report(fault);
    // Not reached while a handler is set, which ends the run.
    ExitProcess(255);
}

[[noreturn]] void end_on_stack_overflow()
{
    const std::string_view report = g_core.give_back_for_overflow();
    DWORD written = 0;
    (void)WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written,
                    nullptr);
    // As _exit: nothing of the run's own is run on a full stack.
    TerminateProcess(GetCurrentProcess(), 255);
    ExitProcess(255);
}

void resume_out_of_handler(CONTEXT& context, NumericFault fault)
{
    context.Rdx = context.Rip;
    context.Rsp = platform::x86_64_resume_stack(context.Rsp);
    context.Rip = reinterpret_cast<std::uintptr_t>(&quadrix_resume_trampoline);
    context.Rcx = static_cast<std::uintptr_t>(fault);
    platform::clear_x86_64_faults(context.FltSave.StatusWord, context.FltSave.TagWord, context.FltSave.MxCsr);
    context.MxCsr &= ~0x003FU;  // the copy outside the save area, which NtContinue loads too
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* pointers)
{
    if (g_core.handler() == nullptr || pointers == nullptr || pointers->ContextRecord == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    CONTEXT& context = *pointers->ContextRecord;
    const std::optional<NumericFault> fault =
        numeric_fault_of(pointers->ExceptionRecord->ExceptionCode, context.FltSave.StatusWord, context.MxCsr);
    if (!fault) {
        return EXCEPTION_CONTINUE_SEARCH;  // not ours: whoever handles it
    }
    if (*fault == NumericFault::StackOverflow) {
        end_on_stack_overflow();
    }
    resume_out_of_handler(context, *fault);
    return EXCEPTION_CONTINUE_EXECUTION;  // into resume_after_fault
}

}  // namespace

void install_numeric_fault_handler(NumericFaultHandler handler, const platform::StackOverflowEnd& overflow)
{
    g_core.take_over(handler, overflow);
    if (g_installed != nullptr) {
        return;
    }
    ULONG guarantee = overflow_guarantee;
    (void)SetThreadStackGuarantee(&guarantee);
    // First in the list, ahead of any handler of the C library.
    g_installed = AddVectoredExceptionHandler(1, &on_exception);
}

void restore_numeric_fault_handler()
{
    if (g_installed != nullptr) {
        (void)RemoveVectoredExceptionHandler(g_installed);
        g_installed = nullptr;
    }
    g_core.give_back();
}

}  // namespace quadrix::windows
