// Memory that runs out during the run: the report of "Out of string space"
// and its status, as for the frame's other errors, not an escaping
// exception. This binary's allocations fail on demand: one allocation, the
// next after the moment a test picks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "memory/memory_platform.hpp"
#include "run_frame.hpp"

namespace {

bool g_fail_next_allocation = false;

}  // namespace

void* operator new(std::size_t size)
{
    if (g_fail_next_allocation) {
        g_fail_next_allocation = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

// Not inlined: the compiler would see a free of what a new gave, not knowing
// that this new is malloc.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using quadrix::platform::MemoryPlatform;
using quadrix::platform::OutputFailure;
using quadrix::platform::Platform;
using quadrix::platform::StandardHandles;

// Redirected input and output, whose next allocation fails once the
// `arm_at`-th input byte has been read, or once `arm_on_output` is written.
class FailingHandles final : public StandardHandles {
public:
    FailingHandles(MemoryPlatform& machine, std::size_t arm_at, std::optional<char> arm_on_output)
        : m_machine(machine), m_arm_at(arm_at), m_arm_on_output(arm_on_output)
    {}

    bool input_is_console() const override { return false; }
    bool output_is_console() const override { return false; }
    std::optional<std::uint8_t> read_input_byte() override
    {
        const auto byte = m_machine.read_input_byte();
        if (++m_read == m_arm_at) {
            g_fail_next_allocation = true;
        }
        return byte;
    }
    std::optional<OutputFailure> write_output_byte(std::uint8_t byte) override
    {
        if (m_arm_on_output && byte == static_cast<std::uint8_t>(*m_arm_on_output) && !m_armed_on_output) {
            m_armed_on_output = true;
            g_fail_next_allocation = true;
        }
        return m_machine.write_output_byte(byte);
    }

private:
    MemoryPlatform& m_machine;
    std::size_t m_arm_at;
    std::optional<char> m_arm_on_output;
    std::size_t m_read = 0;
    bool m_armed_on_output = false;
};

TEST(MemoryRunningOut, IsOutOfStringSpaceInTheReportsFormWithStatus14)
{
    // A line longer than a string holds in place, so that the entry needs
    // memory for it.
    const std::string line = std::string(40, ' ') + "1998\r";
    const struct {
        const char* name;
        std::size_t arm_at;
        std::optional<char> arm_on_output;
        std::string location;
    } cases[] = {
        {"while the line is read", 1, std::nullopt, "1F4C:0B7E"},
        // The first byte of the report's header, after the entry.
        {"while the dialogue prints", 0, 'V', "1F4C:0C15"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = line});
        FailingHandles handles(machine, test.arm_at, test.arm_on_output);
        const Platform platform{machine.screen(), machine, handles, machine, machine, machine, machine};
        quadrix::runtime::Frame frame(platform);
        int status = -1;
        try {
            frame.run();
        } catch (const quadrix::platform::ProcessExit& exit) {
            status = exit.status;
        }
        g_fail_next_allocation = false;
        EXPECT_EQ(status, 14) << machine.output();
        const std::string report = "\r\nOut of string space in module QUADRIX  at address " + test.location + "\r\n";
        EXPECT_TRUE(machine.output().ends_with(report)) << machine.output();
        EXPECT_EQ(machine.diagnostics(), "");
    }
}

}  // namespace
