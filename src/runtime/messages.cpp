#include "runtime/messages.hpp"

#include <algorithm>

namespace quadrix::runtime {

// clang-format off
const std::array<RunTimeMessage, 77> RunTimeMessages = {{
    // Numbered errors: 1000h + the error number.
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    // Prompts and pieces of the report.
    {0x8000, "Redo from start"},
    {0x8001, "Bytes free\r"},
    {0x8006, "Random-number seed (-32768 to 32767)"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    // Unnumbered errors.
    {0x9000, "String space corrupt"},
    {0x9005, "Error in EXE file"},
    {0x9006, "STOP"},
    {0x9007, "Out of stack space"},
    // Location-only error.
    {0x9400, "No line number in "},
    // Start-up errors.
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during runtime initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
    // System-level faults; each follows the lead-in 9AFFh.
    {0x9A00, "R6000\r\n- stack overflow\r\n"},
    {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    {0x9A05, "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n$"},
    {0x9A06, "\r\nrun-time error R6006\r\n- bad format on exec\r\n$"},
    {0x9A07, "\r\nrun-time error R6007\r\n- bad environment on exec\r\n$"},
    {0x9A08, "R6008\r\n- not enough space for arguments\r\n"},
    {0x9A09, "R6009\r\n- not enough space for environment\r\n"},
    {0x9A0C, "R6012\r\n- illegal near pointer use\r\n"},
    {0x9A0D, "R6013\r\n- illegal far pointer use\r\n"},
    {0x9A0E, "R6014\r\n- control-BREAK encountered\r\n"},
    {0x9A0F, "R6015\r\n- unexpected interrupt\r\n"},
    {0x9AFF, "\r\nrun-time error "},
}};
// clang-format on

std::optional<std::string_view> MessageText(std::uint16_t number)
{
    const auto* found = std::find_if(RunTimeMessages.begin(), RunTimeMessages.end(),
                                     [number](const RunTimeMessage& entry) { return entry.number == number; });
    if (found == RunTimeMessages.end()) {
        return std::nullopt;
    }
    return found->text;
}

MessageClass message_class(std::uint16_t number)
{
    const int high = number >> 8;
    if (high == 0x10) {
        return MessageClass::Numbered;
    }
    if (high == 0x80) {
        return MessageClass::Prompt;
    }
    if (high == 0x90) {
        return MessageClass::Unnumbered;
    }
    if (high == 0x94) {
        return MessageClass::LocationOnly;
    }
    if (high == 0x98) {
        return MessageClass::StartUp;
    }
    if (high == 0x9A) {
        return MessageClass::SystemLevel;
    }
    return MessageClass::Other;
}

}  // namespace quadrix::runtime
