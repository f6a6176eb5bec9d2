#pragma once

// The run-time messages by name: the errors, and the prompts and pieces of
// the reports. The value of each is its message number, the key of its row
// in the run-time message table (runtime/messages.hpp), which gives its
// class and its text; a numbered error n is 1000h + n.
//
// They live in app/, the lowest layer that raises them (the year entry) or
// shows their texts (its refusals); the frame above maps the faults of the
// machine onto them, and no layer below needs them.

#include <cstdint>

namespace quadrix::app {

enum class RunTimeError : std::uint16_t {
    // Numbered errors.
    SyntaxError = 0x1002,
    ReturnWithoutGosub = 0x1003,
    OutOfData = 0x1004,
    IllegalFunctionCall = 0x1005,  // 5: a fault of the numeric unit
    Overflow = 0x1006,             // 6: a fault of the numeric unit; a refusal's text
    OutOfMemory = 0x1007,
    SubscriptOutOfRange = 0x1009,
    DuplicateDefinition = 0x100A,
    DivisionByZero = 0x100B,  // 11: a fault of the processor or the numeric unit
    TypeMismatch = 0x100D,    // 13: a refusal's text, never raised
    OutOfStringSpace = 0x100E,
    StringFormulaTooComplex = 0x1010,
    NoResume = 0x1013,
    ResumeWithoutError = 0x1014,
    DeviceTimeout = 0x1018,
    DeviceFault = 0x1019,  // 25: standard output's device failed (EIO)
    OutOfPaper = 0x101B,
    CaseElseExpected = 0x1027,
    VariableRequired = 0x1028,
    FieldOverflow = 0x1032,
    InternalError = 0x1033,
    BadFileNameOrNumber = 0x1034,
    FileNotFound = 0x1035,
    BadFileMode = 0x1036,
    FileAlreadyOpen = 0x1037,
    FieldStatementActive = 0x1038,
    DeviceIoError = 0x1039,  // 57: standard output's device failed otherwise
    FileAlreadyExists = 0x103A,
    BadRecordLength = 0x103B,
    DiskFull = 0x103D,
    InputPastEndOfFile = 0x103E,  // 62: redirected input ended during an entry
    BadRecordNumber = 0x103F,
    BadFileName = 0x1040,
    TooManyFiles = 0x1043,
    DeviceUnavailable = 0x1044,  // 68: standard output's device is gone
    CommunicationBufferOverflow = 0x1045,
    PermissionDenied = 0x1046,  // 70: standard output's device refused the write
    DiskNotReady = 0x1047,
    DiskMediaError = 0x1048,
    AdvancedFeatureUnavailable = 0x1049,
    RenameAcrossDisks = 0x104A,
    PathFileAccessError = 0x104B,
    PathNotFound = 0x104C,
    UnprintableError = 0x10FF,  // the text of a numbered error without a row
    // Unnumbered errors.
    StringSpaceCorrupt = 0x9000,
    ErrorInExeFile = 0x9005,
    Stop = 0x9006,
    OutOfStackSpace = 0x9007,
    // The location-only error.
    NoLineNumber = 0x9400,
    // Start-up errors.
    RequiresNewerSystem = 0x9800,
    InitializationError = 0x9801,
    StartUpOutOfMemory = 0x9802,
    MemoryArenaError = 0x9803,
    FarHeapCorrupt = 0x9804,
    // System-level faults, R6000 and its kin.
    StackOverflow = 0x9A00,           // R6000
    FloatingPointNotLoaded = 0x9A02,  // R6002
    IntegerDivideByZero = 0x9A03,     // R6003: a division fault before the run-time layer
    NotEnoughMemoryOnExec = 0x9A05,   // R6005
    BadFormatOnExec = 0x9A06,         // R6006
    BadEnvironmentOnExec = 0x9A07,    // R6007
    NoSpaceForArguments = 0x9A08,     // R6008
    NoSpaceForEnvironment = 0x9A09,   // R6009
    IllegalNearPointer = 0x9A0C,      // R6012
    IllegalFarPointer = 0x9A0D,       // R6013
    ControlBreak = 0x9A0E,            // R6014
    UnexpectedInterrupt = 0x9A0F,     // R6015
};

// The prompts and the pieces of the reports.
enum class ReportText : std::uint16_t {
    RedoFromStart = 0x8000,  // after every refusal of the entry
    BytesFree = 0x8001,
    RandomNumberSeed = 0x8006,
    HitAnyKey = 0x8007,  // the return prompt
    In = 0x8008,
    Of = 0x8009,
    Line = 0x800A,
    Module = 0x800B,
    AtAddress = 0x800C,
    Break = 0x800D,
    SystemFaultLeadIn = 0x9AFF,  // before the text of every system-level fault
};

constexpr std::uint16_t message_number(RunTimeError error) { return static_cast<std::uint16_t>(error); }
constexpr std::uint16_t message_number(ReportText text) { return static_cast<std::uint16_t>(text); }

}  // namespace quadrix::app
