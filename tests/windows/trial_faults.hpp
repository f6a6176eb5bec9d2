#pragma once

// The faults of the numeric unit that the trial program raises inside the
// real frame (trial_main.cpp), each with the message of its report and the
// run's status, the error's number.

#include <windows.h>

#include <string>
#include <vector>

namespace quadrix::testing {

struct TrialFault {
    const wchar_t* trial;
    std::string message;
    DWORD status;

    std::string name() const { return {trial, trial + std::wstring(trial).size()}; }
};

inline const std::vector<TrialFault> numeric_unit_faults = {
    {L"invalid-operation", "Overflow", 6},
    {L"denormal", "Illegal function call", 5},
    {L"divide-by-zero", "Division by zero", 11},
    {L"overflow", "Overflow", 6},
    {L"stack-fault", "Illegal function call", 5},
    {L"integer-divide", "Division by zero", 11},
    // Windows reports an SSE fault as several at once; the MXCSR says which,
    // its masked flags aside.
    {L"sse-divide-by-zero", "Division by zero", 11},
    {L"sse-traps", "Division by zero", 11},
};

}  // namespace quadrix::testing
