#include "runtime/frame.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/dialogue.hpp"
#include "runtime/messages.hpp"

namespace quadrix::runtime {

namespace {

std::string hex4(std::uint16_t value)
{
    std::array<char, 5> digits{};
    std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(value));
    return digits.data();
}

}  // namespace

std::uint16_t call_site_offset(app::CallSite site)
{
    switch (site) {
    case app::CallSite::EntryEndOfInput:
        return 0x0B7E;
    case app::CallSite::ConsoleOutput:
        return 0x0C15;
    case app::CallSite::NumericUnit:
        return 0x0D42;
    }
    return 0;
}

Frame::Frame(platform::Platform platform)
    : m_platform(platform), m_console(platform), m_backend(seasons::default_backend())
{
}

Frame::No87Setting Frame::find_no87(const std::vector<std::string>& environment)
{
    constexpr std::string_view key = "NO87=";
    for (const std::string& entry : environment) {
        if (std::string_view(entry).substr(0, key.size()) == key) {
            std::string_view value = std::string_view(entry).substr(key.size());
            value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
            return {true, value};
        }
    }
    return {};
}

void Frame::Run()
{
    m_platform.process.set_numeric_mode();
    m_environment = m_platform.process.environment();
    const No87Setting no87 = find_no87(m_environment);
    if (no87.present) {
        m_backend = seasons::NumericBackend::Software;
        if (!no87.value.empty()) {
            m_console.PutText(no87.value);
            m_console.ReportLineEnd();
        }
    }
    app::Program program{m_console, m_platform.keyboard, m_platform.handles, *this, m_backend};
    app::RunDialogue(program);
}

std::optional<std::string_view> Frame::MessageText(std::uint16_t number) const
{
    return runtime::MessageText(number);
}

void Frame::end_program()
{
    m_error_number = 0;
    end_sequence(0);
}

void Frame::break_program()
{
    m_platform.keyboard.discard_typed_ahead();
    m_error_number = break_message;
    write_text(runtime::MessageText(break_message).value_or(""));
    end_sequence(0);
}

void Frame::raise_run_time_error(std::uint16_t error, app::CallSite site)
{
    m_error_number = error;
    m_platform.process.set_numeric_mode();
    m_reporting = true;
    m_console.ReportLineEnd();
    auto text = runtime::MessageText(error);
    if (!text && message_class(error) == MessageClass::Numbered) {
        text = runtime::MessageText(unprintable_error);
    }
    write_text(text.value_or(""));
    if (error < 0x9800) {
        if (error != 0x9400) {
            write_text(runtime::MessageText(in_piece).value_or(""));
        }
        write_text(runtime::MessageText(module_piece).value_or(""));
        write_text(ModuleName);
        write_text(runtime::MessageText(at_address_piece).value_or(""));
        write_text(hex4(code_segment) + ":" + hex4(call_site_offset(site)));
        m_console.ReportLineEnd();
    }
    end_sequence(0);
}

// The frame's texts go where standard output goes; on the screen a line end
// inside a text moves the cursor as the console device would.
void Frame::write_text(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (m_console.state().OutputRedirected || (byte != 0x0D && byte != 0x0A)) {
            m_console.PutChar(byte);
        } else if (byte == 0x0D) {
            m_console.MoveCursor(m_console.state().CursorRow, 1);
        } else {
            m_console.ReportLineEnd();
        }
    }
}

void Frame::end_sequence(int status)
{
    const auto& state = m_console.state();
    const bool prompt = m_error_number != 0 && message_class(m_error_number) != MessageClass::StartUp &&
                        !state.InputRedirected && !state.OutputRedirected;
    if (prompt) {
        m_console.ReportLineEnd();
        write_text(runtime::MessageText(hit_any_key).value_or(""));
        m_platform.keyboard.discard_typed_ahead();
        (void)m_platform.keyboard.read_key();
        m_console.ReportLineEnd();
    }
    m_console.GiveBackScreen();
    m_platform.process.exit(status);
    std::abort();  // a virtual call is not known to the compiler never to return
}

}  // namespace quadrix::runtime
