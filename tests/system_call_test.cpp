// The terminal's ways in and out when the system calls fail as a real
// device makes them fail, without a device: the sources are built with the
// stand-ins of system_call_mocks.hpp in place of the calls.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cell_screen.hpp"
#include "platform/fd_io.hpp"
#include "platform/terminal_renderer.hpp"
#include "platform/terminal_session.hpp"
#include "system_call_mocks.hpp"

namespace quadrix::mock {

SystemCalls& system_calls()
{
    static SystemCalls calls;
    return calls;
}

namespace {

// Takes the next scripted errno; 0 when the call goes through.
int next_error(std::deque<int>& script)
{
    if (script.empty()) {
        return 0;
    }
    const int error = script.front();
    script.pop_front();
    return error;
}

}  // namespace

ssize_t write(int, const void* data, std::size_t size)
{
    auto& calls = system_calls();
    ++calls.write_calls;
    if (const int error = next_error(calls.write_errors); error != 0) {
        errno = error;
        return -1;
    }
    const std::size_t taken = std::min(size, calls.write_limit);
    calls.written.append(static_cast<const char*>(data), taken);
    return static_cast<ssize_t>(taken);
}

int poll(pollfd* fds, nfds_t count, int)
{
    ++system_calls().poll_calls;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = fds[i].events;
    }
    return static_cast<int>(count);
}

int tcgetattr(int, termios* mode)
{
    *mode = system_calls().mode;
    return 0;
}

int tcsetattr(int, int, const termios* mode)
{
    auto& calls = system_calls();
    ++calls.tcsetattr_calls;
    if (const int error = next_error(calls.tcsetattr_errors); error != 0) {
        errno = error;
        return -1;
    }
    calls.mode = *mode;
    return 0;
}

int isatty(int fd) { return system_calls().terminal && (fd == 0 || fd == 1) ? 1 : 0; }

char* ttyname(int)
{
    static char name[] = "/dev/pts/7";
    return name;
}

int fstat(int, struct stat* status)
{
    *status = {};
    status->st_rdev = 0x8807;
    return 0;
}

pid_t tcgetpgrp(int) { return system_calls().foreground_group; }

pid_t getpgrp() { return system_calls().own_group; }

}  // namespace quadrix::mock

namespace {

using quadrix::mock::system_calls;
using quadrix::platform::CellScreen;
using quadrix::platform::TerminalRenderer;
using quadrix::platform::TerminalSession;
using quadrix::platform::write_all;

termios cooked_mode()
{
    termios mode{};
    mode.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST;
    mode.c_cc[VERASE] = 0x08;
    return mode;
}

class SystemCallFailures : public testing::Test {
protected:
    SystemCallFailures()
    {
        system_calls() = {};
        system_calls().mode = cooked_mode();
    }
};

TEST_F(SystemCallFailures, AWriteIsRetriedUntilEveryByteIsOut)
{
    const struct {
        const char* name;
        std::deque<int> errors;
        std::size_t limit;
        int polls;
    } cases[] = {
        {"interrupted", {EINTR, EINTR}, 1 << 20, 0},
        {"would block: waits for the descriptor", {EAGAIN}, 1 << 20, 1},
        {"short writes", {}, 3, 0},
        {"short and interrupted", {0, EINTR, 0, EAGAIN}, 4, 1},
    };
    const std::string bytes = "\x1b[1;1Hquadrix";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        system_calls() = {};
        system_calls().write_errors = test.errors;
        system_calls().write_limit = test.limit;
        EXPECT_EQ(write_all(1, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(system_calls().written, bytes);
        EXPECT_EQ(system_calls().poll_calls, test.polls);
    }
}

TEST_F(SystemCallFailures, AnInputOutputErrorStopsTheWriteAndIsReported)
{
    system_calls().write_errors = {EIO};
    EXPECT_EQ(write_all(1, "abc", 3), EIO);
    EXPECT_EQ(system_calls().write_calls, 1) << "not retried";
    EXPECT_EQ(system_calls().written, "");
}

TEST_F(SystemCallFailures, RawModeRefusedLeavesTheTerminalAsItWas)
{
    for (const int error : {EIO, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        system_calls() = {};
        system_calls().mode = cooked_mode();
        system_calls().tcsetattr_errors = {error};
        {
            TerminalSession session;
            ASSERT_TRUE(session.has_terminal());
            EXPECT_EQ(session.enter_raw_mode(), error);
            EXPECT_EQ(session.name(), "/dev/pts/7");
        }
        // Given back on the way out: nothing written, the mode not set.
        EXPECT_EQ(system_calls().written, "");
        EXPECT_EQ(system_calls().tcsetattr_calls, 1);
        EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
    }
}

TEST_F(SystemCallFailures, AnInterruptedModeChangeIsMadeAgain)
{
    system_calls().tcsetattr_errors = {EINTR, EINTR};
    TerminalSession session;
    EXPECT_EQ(session.enter_raw_mode(), 0);
    EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U) << "raw";
    EXPECT_EQ(session.erase_character(), 0x08);
    session.give_back();
    EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag) << "the saved mode back";
}

class RendererOnAFailingTerminal : public SystemCallFailures {
protected:
    RendererOnAFailingTerminal()
    {
        EXPECT_EQ(session.enter_raw_mode(), 0);
        renderer.start(5, 20);
        screen.attach(&renderer);
        system_calls().written.clear();
    }

    void write_text(int row, const std::string& text)
    {
        screen.write(row, 0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0x07);
    }

    TerminalSession session;
    CellScreen screen{5, 20};
    TerminalRenderer renderer{screen, 1, &session};
};

TEST_F(RendererOnAFailingTerminal, InterruptedOrBlockedWritesLoseNothing)
{
    write_text(0, "first");
    const std::string plain = system_calls().written;
    // Unchanged cells send nothing: change them, then write them again.
    write_text(0, "other");
    system_calls().written.clear();
    system_calls().write_errors = {EINTR, EAGAIN, EINTR};
    write_text(0, "first");
    EXPECT_EQ(system_calls().written, plain);
    EXPECT_FALSE(session.hung_up());
}

TEST_F(RendererOnAFailingTerminal, AnInputOutputErrorIsAHangUpAndNothingMoreIsWritten)
{
    system_calls().write_errors = {EIO};
    write_text(0, "lost");
    EXPECT_TRUE(session.hung_up());
    const int calls = system_calls().write_calls;
    write_text(1, "never tried");
    screen.set_cursor({1, 3, quadrix::platform::CursorShape::Underline});
    EXPECT_EQ(system_calls().write_calls, calls);
    // Giving back still puts the mode back, and writes nothing.
    renderer.finish();
    session.give_back();
    EXPECT_EQ(system_calls().write_calls, calls);
    EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
}

TEST_F(RendererOnAFailingTerminal, GivenBackItDrawsNothingUntilTakenAgain)
{
    session.give_back();
    const std::string restore = system_calls().written;
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
    EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos) << "keypad transmit mode off";
    system_calls().written.clear();
    write_text(0, "hidden");
    EXPECT_EQ(system_calls().written, "");

    // Taken again after an interrupted, then a refused, mode change.
    system_calls().tcsetattr_errors = {EIO};
    EXPECT_FALSE(session.retake());
    EXPECT_TRUE(session.given_back());
    system_calls().tcsetattr_errors = {EINTR};
    EXPECT_TRUE(session.retake());
    EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U);
    renderer.repaint(5, 20);
    EXPECT_NE(system_calls().written.find("hidden"), std::string::npos);
    EXPECT_NE(system_calls().written.find("\x1b[?1h\x1b="), std::string::npos) << "keypad transmit mode again";
}

TEST_F(RendererOnAFailingTerminal, InTheBackgroundTheTerminalIsLeftToItsOwner)
{
    system_calls().foreground_group = 2;
    const int calls = system_calls().tcsetattr_calls;
    session.give_back();
    EXPECT_EQ(system_calls().written, "");
    EXPECT_EQ(system_calls().tcsetattr_calls, calls);
}

}  // namespace
