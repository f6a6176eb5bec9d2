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

std::atomic<NumericFaultHandler> g_handler{nullptr};
PVOID g_installed = nullptr;
std::atomic<void (*)()> g_overflow_give_back{nullptr};
char g_overflow_report[stack_overflow_report_capacity];
std::atomic<std::size_t> g_overflow_report_size{0};

// Room for the overflow's handler once the stack is exhausted.
constexpr ULONG overflow_guarantee = 64 * 1024;

[[noreturn]] [[gnu::used]] void resume_after_fault(std::uintptr_t fault) asm("quadrix_resume_after_fault");

void resume_after_fault(std::uintptr_t fault)
{
    if (const NumericFaultHandler handler = g_handler.load(); handler != nullptr) {
        handler(static_cast<NumericFault>(fault));
    }
    // Not reached while a handler is set, which ends the run.
    ExitProcess(255);
}

[[noreturn]] void end_on_stack_overflow()
{
    if (const auto give_back = g_overflow_give_back.load(); give_back != nullptr) {
        give_back();
    }
    DWORD written = 0;
    (void)WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), g_overflow_report,
                    static_cast<DWORD>(g_overflow_report_size.load()), &written, nullptr);
    // As _exit: nothing of the run's own is run on a full stack.
    TerminateProcess(GetCurrentProcess(), 255);
    ExitProcess(255);
}

void resume_out_of_handler(CONTEXT& context, NumericFault fault)
{
    context.Rdx = context.Rip;
    context.Rsp = (context.Rsp - 128) & ~DWORD64{15};
    context.Rip = reinterpret_cast<std::uintptr_t>(&quadrix_resume_trampoline);
    context.Rcx = static_cast<std::uintptr_t>(fault);
    context.FltSave.StatusWord = 0;  // no exception flags, top of stack 0
    context.FltSave.TagWord = 0;     // every register empty (the abridged tag word)
    context.FltSave.MxCsr &= ~0x003FU;
    context.MxCsr &= ~0x003FU;
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* pointers)
{
    if (g_handler.load() == nullptr || pointers == nullptr || pointers->ContextRecord == nullptr) {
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

void set_overflow_end(void (*give_back)(), std::string_view report)
{
    g_overflow_report_size.store(0);
    const std::size_t size = std::min(report.size(), sizeof g_overflow_report);
    if (size > 0) {
        std::memcpy(g_overflow_report, report.data(), size);
    }
    g_overflow_give_back.store(give_back);
    g_overflow_report_size.store(size);
}

}  // namespace

void install_fault_handler(NumericFaultHandler handler, void (*give_back)(), std::string_view report)
{
    set_overflow_end(give_back, report);
    g_handler.store(handler);
    if (g_installed != nullptr) {
        return;
    }
    ULONG guarantee = overflow_guarantee;
    (void)SetThreadStackGuarantee(&guarantee);
    // First in the list, ahead of any handler of the C library.
    g_installed = AddVectoredExceptionHandler(1, &on_exception);
}

void restore_fault_handler()
{
    if (g_installed != nullptr) {
        (void)RemoveVectoredExceptionHandler(g_installed);
        g_installed = nullptr;
    }
    g_handler.store(nullptr);
    set_overflow_end(nullptr, {});
}

}  // namespace quadrix::windows
