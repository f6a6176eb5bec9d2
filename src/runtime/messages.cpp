/*
 * Holds the message table and the lookups over it. A second array, built from the table at compile
 * time, carries just the message numbers; find_message searches that array and uses the position
 * it finds as the index of the row. MessageText takes the text from that row, and the two text_of
 * forms turn a named error or report piece into its number and go through MessageText. Errors and
 * pieces therefore share one number space, and a text is reached by its number alone. The frame
 * also reads the class of a row through find_message to choose the report's form and the exit
 * status.
 */
#include "runtime/messages.hpp"

#include <algorithm>

namespace quadrix::runtime {

namespace {

using app::ReportText;
using app::RunTimeError;
using enum MessageClass;

}  // namespace

// clang-format off
constexpr std::array<RunTimeMessage, 77> RunTimeMessages = {{
    // Numbered errors.
    {RunTimeError::SyntaxError, Numbered, "Syntax error"},
    {RunTimeError::ReturnWithoutGosub, Numbered, "RETURN without GOSUB"},
    {RunTimeError::OutOfData, Numbered, "Out of DATA"},
    {RunTimeError::IllegalFunctionCall, Numbered, "Illegal function call"},
    {RunTimeError::Overflow, Numbered, "Overflow"},
    {RunTimeError::OutOfMemory, Numbered, "Out of memory"},
    {RunTimeError::SubscriptOutOfRange, Numbered, "Subscript out of range"},
    {RunTimeError::DuplicateDefinition, Numbered, "Duplicate definition"},
    {RunTimeError::DivisionByZero, Numbered, "Division by zero"},
    {RunTimeError::TypeMismatch, Numbered, "Type mismatch"},
    {RunTimeError::OutOfStringSpace, Numbered, "Out of string space"},
    {RunTimeError::StringFormulaTooComplex, Numbered, "String formula too complex"},
    {RunTimeError::NoResume, Numbered, "No RESUME"},
    {RunTimeError::ResumeWithoutError, Numbered, "RESUME without error"},
    {RunTimeError::DeviceTimeout, Numbered, "Device timeout"},
    {RunTimeError::DeviceFault, Numbered, "Device fault"},
    {RunTimeError::OutOfPaper, Numbered, "Out of paper"},
    {RunTimeError::CaseElseExpected, Numbered, "CASE ELSE expected"},
    {RunTimeError::VariableRequired, Numbered, "Variable required"},
    {RunTimeError::FieldOverflow, Numbered, "FIELD overflow"},
    {RunTimeError::InternalError, Numbered, "Internal error"},
    {RunTimeError::BadFileNameOrNumber, Numbered, "Bad file name or number"},
    {RunTimeError::FileNotFound, Numbered, "File not found"},
    {RunTimeError::BadFileMode, Numbered, "Bad file mode"},
    {RunTimeError::FileAlreadyOpen, Numbered, "File already open"},
    {RunTimeError::FieldStatementActive, Numbered, "FIELD statement active"},
    {RunTimeError::DeviceIoError, Numbered, "Device I/O error"},
    {RunTimeError::FileAlreadyExists, Numbered, "File already exists"},
    {RunTimeError::BadRecordLength, Numbered, "Bad record length"},
    {RunTimeError::DiskFull, Numbered, "Disk full"},
    {RunTimeError::InputPastEndOfFile, Numbered, "Input past end of file"},
    {RunTimeError::BadRecordNumber, Numbered, "Bad record number"},
    {RunTimeError::BadFileName, Numbered, "Bad file name"},
    {RunTimeError::TooManyFiles, Numbered, "Too many files"},
    {RunTimeError::DeviceUnavailable, Numbered, "Device unavailable"},
    {RunTimeError::CommunicationBufferOverflow, Numbered, "Communication-buffer overflow"},
    {RunTimeError::PermissionDenied, Numbered, "Permission denied"},
    {RunTimeError::DiskNotReady, Numbered, "Disk not ready"},
    {RunTimeError::DiskMediaError, Numbered, "Disk-media error"},
    {RunTimeError::AdvancedFeatureUnavailable, Numbered, "Advanced feature unavailable"},
    {RunTimeError::RenameAcrossDisks, Numbered, "Rename across disks"},
    {RunTimeError::PathFileAccessError, Numbered, "Path/File access error"},
    {RunTimeError::PathNotFound, Numbered, "Path not found"},
    {RunTimeError::UnprintableError, Numbered, "Unprintable error"},
    // Prompts and pieces of the report.
    {ReportText::RedoFromStart, Piece, "Redo from start"},
    {ReportText::BytesFree, Piece, "Bytes free\r"},
    {ReportText::RandomNumberSeed, Piece, "Random-number seed (-32768 to 32767)"},
    {ReportText::HitAnyKey, Piece, "Hit any key to return to system"},
    {ReportText::In, Piece, " in "},
    {ReportText::Of, Piece, " of "},
    {ReportText::Line, Piece, "line "},
    {ReportText::Module, Piece, "module "},
    {ReportText::AtAddress, Piece, " at address "},
    {ReportText::Break, Piece, "*Break*"},
    // Unnumbered errors.
    {RunTimeError::StringSpaceCorrupt, Unnumbered, "String space corrupt"},
    {RunTimeError::ErrorInExeFile, Unnumbered, "Error in EXE file"},
    {RunTimeError::Stop, Unnumbered, "STOP"},
    {RunTimeError::OutOfStackSpace, Unnumbered, "Out of stack space"},
    // Location-only error.
    {RunTimeError::NoLineNumber, LocationOnly, "No line number in "},
    // Start-up errors.
    {RunTimeError::RequiresNewerSystem, StartUp, "Requires DOS 2.10 or later"},
    {RunTimeError::InitializationError, StartUp, "Error during runtime initialization"},
    {RunTimeError::StartUpOutOfMemory, StartUp, "Out of memory"},
    {RunTimeError::MemoryArenaError, StartUp, "DOS memory-arena error"},
    {RunTimeError::FarHeapCorrupt, StartUp, "Far heap corrupt"},
    // System-level faults; each follows the lead-in, the last row.
    {RunTimeError::StackOverflow, SystemLevel, "R6000\r\n- stack overflow\r\n"},
    {RunTimeError::FloatingPointNotLoaded, SystemLevel, "R6002\r\n- floating point not loaded\r\n"},
    {RunTimeError::IntegerDivideByZero, SystemLevel, "R6003\r\n- integer divide by 0\r\n"},
    {RunTimeError::NotEnoughMemoryOnExec, SystemLevel, "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n$"},
    {RunTimeError::BadFormatOnExec, SystemLevel, "\r\nrun-time error R6006\r\n- bad format on exec\r\n$"},
    {RunTimeError::BadEnvironmentOnExec, SystemLevel, "\r\nrun-time error R6007\r\n- bad environment on exec\r\n$"},
    {RunTimeError::NoSpaceForArguments, SystemLevel, "R6008\r\n- not enough space for arguments\r\n"},
    {RunTimeError::NoSpaceForEnvironment, SystemLevel, "R6009\r\n- not enough space for environment\r\n"},
    {RunTimeError::IllegalNearPointer, SystemLevel, "R6012\r\n- illegal near pointer use\r\n"},
    {RunTimeError::IllegalFarPointer, SystemLevel, "R6013\r\n- illegal far pointer use\r\n"},
    {RunTimeError::ControlBreak, SystemLevel, "R6014\r\n- control-BREAK encountered\r\n"},
    {RunTimeError::UnexpectedInterrupt, SystemLevel, "R6015\r\n- unexpected interrupt\r\n"},
    {ReportText::SystemFaultLeadIn, SystemLevel, "\r\nrun-time error "},
}};
// clang-format on

namespace {

// The numbers alone, in the rows' order: a search reads these few lines, not
// every row's text.
constexpr auto message_numbers = [] {
    // The size comes from the table, so this array follows when a row is added. The 77 in the
    // table's definition and in its declaration in the header must be changed together; a row has
    // no default constructor, so a count larger than the rows given does not compile.
    std::array<std::uint16_t, RunTimeMessages.size()> numbers{};
    // Entry i receives the number of row i. find_message relies on this match of positions, so the
    // numbers must not be sorted or filtered on their own.
    std::transform(RunTimeMessages.begin(), RunTimeMessages.end(), numbers.begin(),
                   [](const RunTimeMessage& row) { return row.number; });
    return numbers;
}();

}  // namespace

// The pointer leads into a constant table with static storage, so it stays valid for the whole run
// and the caller frees nothing. Null is an ordinary answer for a number without a row; the frame's
// row_of_raised then falls back on the UnprintableError row, which is why that row has to stay in
// the table.
const RunTimeMessage* find_message(std::uint16_t number)
{
    // The search is linear and stops at the first match, so the rows may stand in any order, but
    // of two rows with the same number the later one would never be found. Equal texts do no harm:
    // "Out of memory" stands in two rows, one Numbered and one StartUp.
    const auto* found = std::find(message_numbers.begin(), message_numbers.end(), number);
    // The distance from the start of the numbers is the row's index: the number of DivisionByZero
    // is found at offset 8, which gives RunTimeMessages[8], "Division by zero".
    return found != message_numbers.end() ? &RunTimeMessages[static_cast<std::size_t>(found - message_numbers.begin())]
                                          : nullptr;
}

std::optional<std::string_view> MessageText(std::uint16_t number)
{
    if (const RunTimeMessage* row = find_message(number)) {
        return row->text();
    }
    // An empty optional keeps a number without a row apart from a row whose text is empty.
    // Frame::MessageText hands this result on unchanged.
    return std::nullopt;
}

// A name without a row would give an empty text here rather than an error, so a forgotten row
// shows up just as a gap in the report. For StackOverflow the result starts at "R6000"; the frame
// writes the lead-in before it.
std::string_view text_of(RunTimeError error) { return MessageText(app::message_number(error)).value_or(""); }

// Pieces carry their own blanks, and the frame writes them one after another without adding any. A
// division by zero in the numeric unit reads "Division by zero", " in ", "module ", the padded
// module name, " at address " and "1F4C:0D42", so a changed blank in a row changes the report.
std::string_view text_of(ReportText piece) { return MessageText(app::message_number(piece)).value_or(""); }

}  // namespace quadrix::runtime
