/*
 * Keys come from a scripted queue and input bytes from a string, both consumed front to back.
 * Output gathers in a string, and ending the process becomes an exception. The object observes its
 * own screen, which is how bells get counted.
 */
#include "memory/memory_platform.hpp"

namespace quadrix::platform {

MemoryPlatform::MemoryPlatform(Options options)
    : m_options(std::move(options)), m_screen(m_options.height, m_options.width)
{
    // The screen keeps this address, so the object must not move.
    m_screen.attach(this);
}

void MemoryPlatform::type_text(std::string_view text)
{
    for (char c : text) {
        type(KeyPress::character(static_cast<std::uint8_t>(c)));
    }
}

KeyPress MemoryPlatform::read_key()
{
    if (m_keys.empty()) {
        throw KeyScriptExhausted{};
    }
    const KeyPress key = m_keys.front().key;
    m_keys.pop_front();
    return key;
}

bool MemoryPlatform::key_waiting() { return !m_keys.empty() && m_keys.front().waiting; }

void MemoryPlatform::discard_typed_ahead()
{
    // Stops at the first key still to arrive, so waiting keys behind it stay.
    while (!m_keys.empty() && m_keys.front().waiting) {
        m_keys.pop_front();
    }
}

std::optional<std::uint8_t> MemoryPlatform::read_input_byte()
{
    if (m_input_position >= m_options.input.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(m_options.input[m_input_position++]);
}

std::optional<OutputFailure> MemoryPlatform::write_output_byte(std::uint8_t byte)
{
    ++m_output_writes;
    if (m_output_failure) {
        return m_output_failure;
    }
    m_output.push_back(static_cast<char>(byte));
    return std::nullopt;
}

void MemoryPlatform::end_process(int status)
{
    // Stored before the throw so exit_status() still answers once it is caught.
    m_exit_status = status;
    throw ProcessExit{status};
}

std::string MemoryPlatform::row(int row) const
{
    std::string text;
    for (int column = 0; column < m_screen.width(); ++column) {
        text.push_back(static_cast<char>(m_screen.cell(row - 1, column).character));
    }
    return text;
}

std::string MemoryPlatform::row_trimmed(int row) const
{
    std::string text = this->row(row);
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0: everything goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace quadrix::platform
