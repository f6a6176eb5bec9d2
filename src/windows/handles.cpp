#include "windows/handles.hpp"

#include <windows.h>

#include "windows/system_codes.hpp"

namespace quadrix::windows {

Handles::Handles(bool input_is_console, bool output_is_console)
    : m_input_is_console(input_is_console), m_output_is_console(output_is_console)
{}

std::optional<std::uint8_t> Handles::read_input_byte()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned char byte = 0;
    DWORD got = 0;
    // A pipe whose writer has gone fails, a file at its end gives no byte,
    // and a handle that cannot be read has ended as well.
    if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got != 1) {
        return std::nullopt;
    }
    return byte;
}

std::optional<platform::OutputFailure> Handles::write_output_byte(std::uint8_t byte)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return output_failure_of(ERROR_INVALID_HANDLE);  // a closed standard output
    }
    for (;;) {
        DWORD written = 0;
        // One call per byte: the byte is the system's before the next.
        if (WriteFile(output, &byte, 1, &written, nullptr) == 0) {
            return output_failure_of(GetLastError());
        }
        if (written == 1) {
            return std::nullopt;
        }
    }
}

}  // namespace quadrix::windows
