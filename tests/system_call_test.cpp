// The terminal's ways in and out when the system calls fail as a real
// device makes them fail, without a device: the sources are built with the
// stand-ins of system_call_mocks.hpp in place of the calls.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/numeric_mode.hpp"
#include "platform/cell_screen.hpp"
#include "posix/fd_io.hpp"
#include "posix/handles.hpp"
#include "posix/keyboard.hpp"
#include "posix/machine.hpp"
#include "posix/raw_mode.hpp"
#include "posix/session.hpp"
#include "posix/sink.hpp"
#include "pty/terminal_state.hpp"
#include "runtime/frame.hpp"
#include "system_call_mocks.hpp"
#include "terminal/terminal_renderer.hpp"

namespace {

using quadrix::mock::Died;
using quadrix::mock::Exited;
using quadrix::mock::ReadResult;
using quadrix::mock::system_calls;
using quadrix::platform::CellScreen;
using quadrix::platform::TerminalRenderer;
using quadrix::posix::raw_mode_of;
using quadrix::posix::screen_mode_of;
using quadrix::posix::Session;
using quadrix::posix::Sink;
using quadrix::posix::write_all;

// The mode both terminals start in and must end in. ICANON, ECHO and ISIG are set here so that a
// later check for these bits being 0 proves that raw mode was entered.
termios cooked_mode()
{
    // Zeroed first, so that two separate calls give equal values in every field not named below;
    // many checks compare against a fresh copy.
    termios mode{};
    mode.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST;
    // The erase key that erase_character() must still report after raw mode has been entered.
    mode.c_cc[VERASE] = 0x08;
    return mode;
}

// Compares the line speeds through their accessors, because POSIX does not say where a termios
// keeps them.
bool same_mode(const termios& a, const termios& b)
{
    return quadrix::testing::same_termios(a, b) && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// A fresh script: both terminals in the shell's cooked mode.
void reset_system_calls()
{
    // Replaces the whole script, so the counters, signal actions, mask and pending signals go too.
    // It also zeroes both modes, which is why they are set after it.
    system_calls() = {};
    system_calls().mode = cooked_mode();
    system_calls().second_mode = cooked_mode();
}

// The script is one global object, so it is reset before each test. A base class is built before
// the members of a derived fixture, so a Session held as a member there already finds the cooked
// modes.
class SystemCallFailures : public testing::Test {
protected:
    SystemCallFailures() { reset_system_calls(); }
};

// Only EAGAIN may cost a poll; an interrupted or short write goes straight on to the next call.
// Comparing the whole output catches a byte that is lost or sent twice after a partial write.
TEST_F(SystemCallFailures, AWriteIsRetriedUntilEveryByteIsOut)
{
    // The last case mixes both: with a limit of 4, the 13 bytes go out as 4, an interruption, 4, a
    // blocked call with one poll, 4 and 1, which makes six calls.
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

// The script holds a single error, so a second try would succeed. The count of one call and the
// empty output therefore show that EIO is final.
TEST_F(SystemCallFailures, AnInputOutputErrorStopsTheWriteAndIsReported)
{
    system_calls().write_errors = {EIO};
    EXPECT_EQ(write_all(1, "abc", 3), EIO);
    EXPECT_EQ(system_calls().write_calls, 1) << "not retried";
    EXPECT_EQ(system_calls().written, "");
}

// Redirected output: one call per byte, each retried as write_all retries,
// up to the first byte that fails; the hook runs before every byte.
TEST_F(SystemCallFailures, RedirectedBytesGoOneCallEachUpToTheFirstFailure)
{
    using quadrix::platform::DeviceFailure;
    using quadrix::platform::OutputFailure;
    // In the second case bytes 1 to 4 need 1, 2, 2 and 1 calls: the errors fall on the second and
    // the fourth call, so 6 calls carry 4 bytes, and only the EAGAIN adds a poll.
    const struct {
        const char* name;
        std::deque<int> errors;
        // Counts the byte that failed as well: with a full disk at the third byte, 3 are tried but
        // only "19" is written.
        std::size_t tried;
        std::optional<OutputFailure> failure;
        const char* written;
        int calls;
        int polls;
    } cases[] = {
        {"every byte", {}, 4, std::nullopt, "1998", 4, 0},
        {"interrupted and blocked: retried", {0, EINTR, 0, EAGAIN}, 4, std::nullopt, "1998", 6, 1},
        {"a full disk at the third byte", {0, 0, ENOSPC}, 3, OutputFailure{DeviceFailure::NoSpace, ENOSPC}, "19", 3, 0},
        {"an I/O error after an interruption", {EINTR, EIO}, 1, OutputFailure{DeviceFailure::Fault, EIO}, "", 2, 0},
    };
    const std::uint8_t bytes[] = {'1', '9', '9', '8'};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        system_calls() = {};
        system_calls().write_errors = test.errors;
        quadrix::posix::Handles handles(false, false);
        int hooks = 0;
        handles.before_io([&hooks] { ++hooks; });
        // Starts empty, so a run without an error must leave it empty to match std::nullopt.
        std::optional<OutputFailure> failure;
        EXPECT_EQ(handles.write_output(bytes, failure), test.tried);
        EXPECT_EQ(failure, test.failure);
        EXPECT_EQ(system_calls().written, test.written);
        EXPECT_EQ(system_calls().write_calls, test.calls);
        EXPECT_EQ(system_calls().poll_calls, test.polls);
        // The hook runs once a byte, not once a call: a retry after EINTR or EAGAIN does not run
        // it again, so the second case has 6 calls but 4 hooks.
        EXPECT_EQ(hooks, static_cast<int>(test.tried));
    }
}

// A continue that comes just after the look at the events, with a piped
// year beside a screen: it is answered before the read, which might wait
// for ever, not after the next byte.
TEST_F(SystemCallFailures, AContinueBeforeAPipedByteIsAnsweredBeforeTheRead)
{
    // Static because a lambda can serve as a signal handler only if it captures nothing. It
    // outlives the test, so it is set to 0 again for a repeated run.
    static int continues = 0;
    continues = 0;
    struct sigaction on_continue {};
    on_continue.sa_handler = [](int) { ++continues; };
    sigemptyset(&on_continue.sa_mask);
    // Installed through the mock, since send_signal looks for handlers in the script's actions and
    // not in the real process.
    quadrix::mock::sigaction(SIGCONT, &on_continue, nullptr);
    system_calls().reads = {{"7", 0}};
    quadrix::posix::Handles handles(false, true);
    std::vector<int> seen;  // the continues each look at the events found
    handles.before_io([&seen] {
        seen.push_back(continues);
        // Sends the signal on the first look only; sending it on each look would give the reader a
        // new event to answer every time.
        if (seen.size() == 1) {
            quadrix::mock::send_signal(SIGCONT);
        }
    });
    EXPECT_EQ(handles.read_input_byte(), std::optional<std::uint8_t>{'7'});
    // The first look found no continue, the signal came right after it, and a second look saw it
    // before the byte was returned. A read straight after the first look would leave {0}.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

// A refused change is neither retried nor undone: the session never took the terminal, so it has
// nothing to give back.
TEST_F(SystemCallFailures, RawModeRefusedLeavesTheTerminalAsItWas)
{
    for (const int error : {EIO, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        system_calls() = {};
        system_calls().mode = cooked_mode();
        // One error only: a retry would succeed, and would show both as a second call and as a
        // changed mode.
        system_calls().tcsetattr_errors = {error};
        {
            // The inner scope ends the session before the checks below, so they cover its
            // destructor as well.
            Session session;
            ASSERT_TRUE(session.has_terminal());
            EXPECT_EQ(session.enter_raw_mode(), error);
            EXPECT_EQ(session.name(), "/dev/pts/7");
        }
        // Given back on the way out: nothing written, the mode not set.
        EXPECT_EQ(system_calls().written, "");
        // The one call is the refused one; a destructor that set the saved mode anyway would make
        // it 2.
        EXPECT_EQ(system_calls().tcsetattr_calls, 1);
        EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
    }
}

TEST_F(SystemCallFailures, AnInterruptedModeChangeIsMadeAgain)
{
    // Two failures in a row, so retrying just once is not enough: the third call is the one that
    // sets the mode.
    system_calls().tcsetattr_errors = {EINTR, EINTR};
    Session session;
    EXPECT_EQ(session.enter_raw_mode(), 0);
    EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U) << "raw";
    EXPECT_EQ(session.erase_character(), 0x08);
    session.give_back();
    EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag) << "the saved mode back";
}

// A 5 by 20 screen drawn through a sink on descriptor 1. The members are declared in the order
// they depend on each other: the sink points to the session, and the renderer refers to the screen
// and the sink, so the renderer is destroyed first.
class RendererOnAFailingTerminal : public SystemCallFailures {
protected:
    RendererOnAFailingTerminal()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_EQ(session.enter_raw_mode(), 0);
        renderer.start(5, 20);
        screen.attach(&renderer);
        // Drops what the start wrote, so each test sees only the bytes its own steps cause.
        system_calls().written.clear();
    }

    void write_text(int row, const std::string& text)
    {
        screen.write(row, 0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0x07);
    }

    Session session;
    Sink output{1, &session};
    CellScreen screen{5, 20};
    TerminalRenderer renderer{screen, output};
};

TEST_F(RendererOnAFailingTerminal, InterruptedOrBlockedWritesLoseNothing)
{
    write_text(0, "first");
    // The reference: what the same text costs on a terminal that never fails.
    const std::string plain = system_calls().written;
    // Unchanged cells send nothing: change them, then write them again.
    write_text(0, "other");
    // Cleared after the "other" write, so that only the second "first" is compared with the
    // reference.
    system_calls().written.clear();
    // Set just before the write under test, so that all three failures fall on it. Each is
    // temporary, so the session must not count as hung up afterwards.
    system_calls().write_errors = {EINTR, EAGAIN, EINTR};
    write_text(0, "first");
    EXPECT_EQ(system_calls().written, plain);
    EXPECT_FALSE(session.hung_up());
}

TEST_F(RendererOnAFailingTerminal, AnInputOutputErrorIsAHangUpAndNothingMoreIsWritten)
{
    // Only the first write fails; any later one would succeed. An unchanged call count therefore
    // proves that the hang-up is remembered and that output stops before it reaches the system
    // call.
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
    // This fixture never calls set_restore_bytes, so the sequences looked for below come from the
    // session and the renderer themselves.
    const std::string restore = system_calls().written;
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
    EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos) << "keypad transmit mode off";
    system_calls().written.clear();
    // Nothing reaches the terminal, but the cell screen still takes the text: the repaint at the
    // end must bring it out.
    write_text(0, "hidden");
    EXPECT_EQ(system_calls().written, "");

    // Taken again after an interrupted, then a refused, mode change.
    system_calls().tcsetattr_errors = {EIO};
    // A refused change leaves the session given back, so that a later retake can try again.
    EXPECT_FALSE(session.retake());
    EXPECT_TRUE(session.given_back());
    // An interruption is retried inside the one call to retake(), so the caller sees plain
    // success.
    system_calls().tcsetattr_errors = {EINTR};
    EXPECT_TRUE(session.retake());
    EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U);
    // Retaking sets the mode; the repaint then draws the cells again, including those changed
    // while the terminal was given back.
    renderer.repaint(5, 20);
    EXPECT_NE(system_calls().written.find("hidden"), std::string::npos);
    EXPECT_NE(system_calls().written.find("\x1b[?1h\x1b="), std::string::npos) << "keypad transmit mode again";
}

TEST_F(RendererOnAFailingTerminal, InTheBackgroundTheTerminalIsLeftToItsOwner)
{
    // The own group stays 1, so another group now owns the terminal. Writing restore bytes or
    // setting a mode here would disturb that group's program.
    system_calls().foreground_group = 2;
    // The fixture has already changed the mode once, so the check is against this count and not
    // against 0.
    const int calls = system_calls().tcsetattr_calls;
    session.give_back();
    EXPECT_EQ(system_calls().written, "");
    EXPECT_EQ(system_calls().tcsetattr_calls, calls);
}

// ----- Give-back against the signals -----

// A deadly signal that arrives inside the give-back of a fresh session,
// whose handlers are then the ones in place: the process dies of it, and
// `expect` is given the mode changes of each terminal counted before.
struct SignalInGiveBack {
    const char* name;
    // Points at the script field that says in which call the signal arrives, signal_in_write or
    // signal_in_tcsetattr. It is set only after raw mode is entered, so the start's own mode
    // change does not trigger it.
    int* arrives_in;
    int signal_number;
};

template <typename Expect>
void die_in_give_back(const SignalInGiveBack& test, const std::string& restore, Expect expect)
{
    SCOPED_TRACE(test.name);
    system_calls().mode = cooked_mode();
    system_calls().second_mode = cooked_mode();
    Session fresh;
    // A failed ASSERT returns from this helper only, not from the test, so the caller's next case
    // still runs.
    ASSERT_EQ(fresh.enter_raw_mode(), 0);
    fresh.set_restore_bytes(restore);
    system_calls().written.clear();
    // Both counts are taken after the start, so `expect` can ask for exactly one more change on
    // each terminal.
    const int keys_before = system_calls().tcsetattr_calls;
    const int screen_before = system_calls().second_tcsetattr_calls;
    *test.arrives_in = test.signal_number;
    // Died passes through give_back() as an exception, where a real process would simply be gone.
    // Coming back normally means that the signal was lost.
    try {
        fresh.give_back();
        ADD_FAILURE() << "the signal did not end the process";
    } catch (const Died& died) {
        EXPECT_EQ(died.signal_number, test.signal_number);
    }
    // Checked before anything else touches the session, so it sees the terminal as the dying
    // process left it.
    expect(keys_before, screen_before);
    fresh.give_back();  // the destructor's, after the death
    // The test process lives on after Died, so the mask and the actions left by the death are
    // cleared by hand; a signal still blocked would never reach the next case.
    system_calls().blocked = {};
    system_calls().actions = {};
}

// A session in raw mode with known restore bytes. The script is cleared and the mode changes are
// counted after the start, so that the checks see the give-back alone.
class GiveBackUnderSignals : public SystemCallFailures {
protected:
    GiveBackUnderSignals()
    {
        EXPECT_EQ(session.enter_raw_mode(), 0);
        session.set_restore_bytes(restore);
        system_calls().written.clear();
        calls_before = system_calls().tcsetattr_calls;
    }

    // The terminal was given back once: the restore bytes once, the saved
    // mode set once.
    void expect_given_back_once() const
    {
        EXPECT_EQ(system_calls().written, restore);
        // One more than at the start: 0 would mean the saved mode was not set, and 2 that the
        // handler and the main flow both set it.
        EXPECT_EQ(system_calls().tcsetattr_calls, calls_before + 1);
        EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
    }

    const std::string restore = "\x1b[r\x1b[25;1H\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
    Session session;
    int calls_before = 0;
};

TEST_F(GiveBackUnderSignals, ADeadlySignalInTheMiddleOfTheMainFlowsGiveBackWaitsForItsEnd)
{
    const SignalInGiveBack cases[] = {
        {"SIGTERM in the write", &system_calls().signal_in_write, SIGTERM},
        {"SIGHUP in the mode change", &system_calls().signal_in_tcsetattr, SIGHUP},
        {"SIGINT in the mode change", &system_calls().signal_in_tcsetattr, SIGINT},
    };
    for (const auto& test : cases) {
        die_in_give_back(test, restore, [&](int keys_before, int) {
            // The helper runs a session of its own, so the base count moves to that session's
            // start before the shared check uses it.
            calls_before = keys_before;
            expect_given_back_once();
        });
    }
}

TEST_F(GiveBackUnderSignals, ADeadlySignalAtAnyOtherMomentGivesBackAndEndsByIt)
{
    try {
        // No give-back is under way, so the handler runs at once, does the whole give-back itself
        // and then lets the signal end the process.
        quadrix::mock::send_signal(SIGQUIT);
        ADD_FAILURE() << "the signal did not end the process";
    } catch (const Died& died) {
        EXPECT_EQ(died.signal_number, SIGQUIT);
    }
    expect_given_back_once();
}

TEST_F(GiveBackUnderSignals, AStopGivesBackAndTheMainFlowTakesTheTerminalAgain)
{
    quadrix::mock::send_signal(SIGTSTP);  // stopped, and continued at once
    expect_given_back_once();
    // The handler only gives the terminal back and notes the continue. The main flow has to read
    // that event and call retake(); until then the mode stays cooked.
    EXPECT_TRUE(session.take_events().continued);
    EXPECT_TRUE(session.retake());
    EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U);
    EXPECT_NE(system_calls().actions[SIGTSTP].sa_handler, SIG_DFL) << "the stop's handler is back";
}

// A deadly signal as a mode change of the start-up returns, its work done:
// each terminal changed so far goes back to the mode it was found in.
TEST_F(SystemCallFailures, ADeadlySignalAsEachModeChangeOfTheStartReturnsGivesItBack)
{
    // Each entry of `signals` belongs to one mode change, in order. {0, SIGHUP} lets the keys'
    // change pass and strikes as the screen's returns, when both terminals are already changed.
    const struct {
        const char* name;
        std::vector<int> second_terminal_fds;
        std::deque<int> signals;
    } cases[] = {
        {"one terminal", {}, {SIGQUIT}},
        {"two terminals, as the keys' changes", {1}, {SIGTERM}},
        {"two terminals, as the screen's changes", {1}, {0, SIGHUP}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        reset_system_calls();
        system_calls().second_terminal_fds = test.second_terminal_fds;
        system_calls().signals_after_tcsetattr = test.signals;
        {
            Session session;
            try {
                (void)session.enter_raw_mode();
                ADD_FAILURE() << "the signal did not end the process";
            } catch (const Died& died) {
                // The deadly signal is the last entry of each script; a 0 before it only marks a
                // change that passes undisturbed.
                EXPECT_EQ(died.signal_number, test.signals.back());
            }
            // Checked while the session still exists, so it is the signal's path, and not the
            // destructor, that must have put the modes back.
            EXPECT_TRUE(same_mode(system_calls().mode, cooked_mode()));
            EXPECT_TRUE(same_mode(system_calls().second_mode, cooked_mode()));
        }
        system_calls().blocked = {};
        system_calls().actions = {};
    }
}

// Started in the background (`quadrix &`): with SIGTTOU at its default the
// mode change is left to the kernel, which stops the job; with SIGTTOU
// ignored or blocked, which the kernel lets through, the run waits for the
// foreground before it changes anything.
TEST_F(SystemCallFailures, InTheBackgroundTheModeChangeWaitsForTheForegroundWhereTheKernelWouldNot)
{
    // With SIGTTOU at its default the change is tried at once, with no sleep and 1 change from the
    // background. In the other two cases the session sleeps until the group owns the terminal,
    // after 3 sleeps, and changes nothing before that.
    const struct {
        const char* name;
        bool ignored;
        bool blocked;
        int sleeps;
        int background_changes;
    } cases[] = {
        {"SIGTTOU at its default", false, false, 0, 1},
        {"SIGTTOU ignored", true, false, 3, 0},
        {"SIGTTOU blocked", false, true, 3, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        system_calls() = {};
        system_calls().mode = cooked_mode();
        // The two groups only have to differ; the third sleep makes the own group the foreground
        // one.
        system_calls().own_group = 7;
        system_calls().foreground_group = 9;
        system_calls().foreground_after_sleeps = 3;
        if (test.ignored) {
            // Set before the session is built, as a parent process would leave it.
            system_calls().actions[SIGTTOU].sa_handler = SIG_IGN;
        }
        if (test.blocked) {
            sigaddset(&system_calls().blocked, SIGTTOU);
        }
        Session session;
        EXPECT_EQ(session.enter_raw_mode(), 0);
        EXPECT_EQ(system_calls().sleep_calls, test.sleeps);
        EXPECT_EQ(system_calls().background_tcsetattr_calls, test.background_changes);
        EXPECT_EQ(system_calls().mode.c_lflag & (ICANON | ECHO | ISIG), 0U);
    }
}

// Keys on the controlling terminal, standard output on another one.
class GiveBackOfTwoTerminals : public SystemCallFailures {
protected:
    GiveBackOfTwoTerminals()
    {
        // Set before the session is made, since the session finds its terminals when it is built.
        // That is why the session is a pointer filled in here: a plain member would be built
        // before this body runs.
        system_calls().second_terminal_fds = {1};
        session = std::make_unique<Session>();
        EXPECT_EQ(session->enter_raw_mode(), 0);
        session->set_restore_bytes(restore);
        system_calls().written.clear();
        keys_calls = system_calls().tcsetattr_calls;
        screen_calls = system_calls().second_tcsetattr_calls;
    }

    void expect_both_given_back_once() const
    {
        // The restore bytes are for the screen alone, so they appear once although two terminals
        // are given back.
        EXPECT_EQ(system_calls().written, restore);
        EXPECT_EQ(system_calls().tcsetattr_calls, keys_calls + 1);
        EXPECT_EQ(system_calls().second_tcsetattr_calls, screen_calls + 1);
        EXPECT_TRUE(same_mode(system_calls().mode, cooked_mode()));
        EXPECT_TRUE(same_mode(system_calls().second_mode, cooked_mode()));
    }

    const std::string restore = "\x1b[r\x1b[25;1H\x1b[0m\x1b[?7h\x1b[?25h";
    std::unique_ptr<Session> session;
    int keys_calls = 0;
    int screen_calls = 0;
};

TEST_F(GiveBackOfTwoTerminals, ADeadlySignalDuringTheGiveBackGivesEachBackOnce)
{
    const SignalInGiveBack cases[] = {
        {"SIGTERM in the write", &system_calls().signal_in_write, SIGTERM},
        {"SIGINT in the first mode change", &system_calls().signal_in_tcsetattr, SIGINT},
    };
    for (const auto& test : cases) {
        // The counts move to the helper's own session, for the shared check to ask for one more
        // change on each terminal.
        die_in_give_back(test, restore, [&](int keys_before, int screen_before) {
            keys_calls = keys_before;
            screen_calls = screen_before;
            expect_both_given_back_once();
        });
    }
}

// The screen's terminal first, then the keys': the reverse of the start's
// order, as a stack unwinds.
TEST_F(GiveBackOfTwoTerminals, TheScreensTerminalGoesBackBeforeTheKeys)
{
    // Forgets the changes made at the start, so that only the order of the give-back is left.
    system_calls().tcsetattr_terminals.clear();
    session->give_back();
    EXPECT_EQ(system_calls().tcsetattr_terminals, (std::vector<int>{2, 1}));
    expect_both_given_back_once();
}

TEST_F(GiveBackOfTwoTerminals, AStopGivesBothBackAndTheContinueTakesBoth)
{
    quadrix::mock::send_signal(SIGTSTP);  // stopped, and continued at once
    expect_both_given_back_once();
    EXPECT_TRUE(session->take_events().continued);
    EXPECT_TRUE(session->retake());
    // Both expected modes are worked out from the cooked one: the keys' terminal gets the raw
    // mode, the screen's the milder need of output. Comparing whole modes also shows that they
    // were not swapped.
    EXPECT_TRUE(same_mode(system_calls().mode, raw_mode_of(cooked_mode())));
    EXPECT_TRUE(same_mode(system_calls().second_mode, screen_mode_of(cooked_mode())));
}

TEST_F(GiveBackOfTwoTerminals, ARefusedModeOnTheScreensTerminalLeavesNeitherTaken)
{
    session->give_back();
    system_calls().written.clear();
    // The first change succeeds and the second is refused, so retake() must undo the first; by
    // then the script is empty and the undoing change goes through.
    system_calls().tcsetattr_errors = {0, EIO};  // the keys' terminal, then the screen's
    EXPECT_FALSE(session->retake());
    EXPECT_TRUE(session->given_back());
    EXPECT_TRUE(same_mode(system_calls().mode, cooked_mode())) << "the keys' terminal put back";
    EXPECT_TRUE(same_mode(system_calls().second_mode, cooked_mode()));
    // The failed retake left the session given back, so this call must write nothing.
    session->give_back();
    EXPECT_EQ(system_calls().written, "") << "given back once";
}

// The raw mode appears only in the rows where standard input is a terminal. Otherwise the screen's
// terminal gets the screen mode, and a controlling terminal opened only for the keys stays as it
// was.
TEST_F(SystemCallFailures, EachTerminalGetsTheModeItsUseNeeds)
{
    enum class Mode : std::uint8_t { Untouched, Raw, Screen };
    const struct {
        const char* name;
        bool input_terminal;
        bool output_terminal;
        std::vector<int> second_terminal_fds;
        std::deque<int> open_errors;  // of /dev/tty, or of stdin's terminal for the screen
        // 0 is standard input, 4 the descriptor of a terminal opened for the purpose, and -1 means
        // that there is no terminal to take keys from.
        int key_fd;
        int screen_fd;
        std::string name_of_terminal;
        Mode first;   // the controlling terminal
        Mode second;  // the other
    } cases[] = {
        {"keys and screen on one terminal", true, true, {}, {}, 0, 1, "/dev/pts/7", Mode::Raw, Mode::Untouched},
        {"standard output another terminal", true, true, {1}, {}, 0, 1, "/dev/pts/7", Mode::Raw, Mode::Screen},
        {"standard output redirected", true, false, {}, {}, 0, 4, "/dev/pts/7", Mode::Raw, Mode::Untouched},
        {"standard input redirected", false, true, {}, {}, 4, 1, "/dev/pts/7", Mode::Screen, Mode::Untouched},
        {"standard input redirected, standard output another terminal",
         false,
         true,
         {1},
         {},
         4,
         1,
         "/dev/pts/8",
         Mode::Untouched,
         Mode::Screen},
        {"standard input redirected, no controlling terminal",
         false,
         true,
         {},
         {ENXIO},
         -1,
         1,
         "/dev/pts/7",
         Mode::Screen,
         Mode::Untouched},
    };
    const auto mode_for = [](Mode mode) {
        return mode == Mode::Raw      ? raw_mode_of(cooked_mode())
               : mode == Mode::Screen ? screen_mode_of(cooked_mode())
                                      : cooked_mode();
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        reset_system_calls();
        system_calls().input_terminal = test.input_terminal;
        system_calls().output_terminal = test.output_terminal;
        system_calls().second_terminal_fds = test.second_terminal_fds;
        system_calls().open_errors = test.open_errors;
        {
            Session session;
            EXPECT_EQ(session.key_fd(), test.key_fd);
            EXPECT_EQ(session.screen_fd(), test.screen_fd);
            EXPECT_EQ(session.name(), test.name_of_terminal);
            ASSERT_EQ(session.enter_raw_mode(), 0);
            EXPECT_TRUE(same_mode(system_calls().mode, mode_for(test.first)));
            EXPECT_TRUE(same_mode(system_calls().second_mode, mode_for(test.second)));
        }
        EXPECT_TRUE(same_mode(system_calls().mode, cooked_mode()));
        EXPECT_TRUE(same_mode(system_calls().second_mode, cooked_mode()));
        // A terminal that is used sees 2 changes, one to take it and one to give it back; an
        // untouched one sees none, not even a change to the mode it already has.
        EXPECT_EQ(system_calls().tcsetattr_calls, test.first == Mode::Untouched ? 0 : 2);
        EXPECT_EQ(system_calls().second_tcsetattr_calls, test.second == Mode::Untouched ? 0 : 2);
    }
}

// Exists for its address: the test can tell it apart from the session's handlers and from the
// default.
void first_handler(int) {}

TEST_F(SystemCallFailures, TheSessionPutsBackWhatItFound)
{
    // A reference into the script, so the checks below see the changes the session makes.
    auto& actions = system_calls().actions;
    actions[SIGINT].sa_handler = first_handler;
    actions[SIGQUIT].sa_handler = SIG_IGN;
    // Only its address matters here: it marks the alternate stack that was in place before the
    // session.
    static char stack[4096];
    system_calls().alternate_stack = {stack, 0, sizeof stack};
    {
        Session session;
        EXPECT_NE(actions[SIGINT].sa_handler, first_handler);
        EXPECT_NE(actions[SIGTERM].sa_handler, SIG_DFL);
        EXPECT_EQ(actions[SIGQUIT].sa_handler, SIG_IGN) << "ignored at start, stays ignored";
        EXPECT_NE(system_calls().alternate_stack.ss_sp, static_cast<void*>(stack));
    }
    EXPECT_EQ(actions[SIGINT].sa_handler, first_handler);
    // These were at their default before the session, as the fixture's reset left them, so the
    // default is what must come back.
    for (const int signal_number : {SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGRTMIN}) {
        EXPECT_EQ(actions[static_cast<std::size_t>(signal_number)].sa_handler, SIG_DFL) << strsignal(signal_number);
    }
    EXPECT_EQ(actions[SIGQUIT].sa_handler, SIG_IGN);
    EXPECT_EQ(system_calls().alternate_stack.ss_sp, static_cast<void*>(stack));
}

// ----- Keys -----

// What the keyboard reported: the frame's part, recorded.
struct ReportedFailure {
    std::string name;
    int error;  // 0: a hang-up
};

// The overrides throw instead of returning, so a failure leaves read_key() at once and reaches the
// test. The name is copied into a string, since a view need not outlive the throw.
class RecordedFailures final : public quadrix::platform::MachineFailures {
protected:
    void terminal_failed(std::string_view name, int error) override { throw ReportedFailure{std::string(name), error}; }
    void terminal_hung_up() override { throw ReportedFailure{"", 0}; }
};

// A terminal in raw mode, and its keyboard.
struct KeyboardOnATerminal {
    // The keyboard is declared last because it uses the session; it is destroyed before the
    // session and before the failures it reports to.
    KeyboardOnATerminal()
    {
        EXPECT_EQ(session.enter_raw_mode(), 0);
        keyboard.report_failures_to(failures);
    }

    Session session;
    RecordedFailures failures;
    quadrix::posix::Keyboard keyboard{session, [] {}};
};

TEST_F(SystemCallFailures, AFailedKeyReadIsReportedNeverRetried)
{
    const struct {
        const char* name;
        ReadResult result;
        int reported_error;  // 0: a hang-up
    } cases[] = {
        {"input/output error: a hang-up", {"", EIO}, 0},
        {"end of file: a hang-up", {"", 0}, 0},
        {"bad descriptor", {"", EBADF}, EBADF},
        {"permission denied", {"", EACCES}, EACCES},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        system_calls() = {};
        system_calls().mode = cooked_mode();
        // Built anew for each case, because a session that has hung up stays so. The cooked mode
        // has to be in the script before it, to be the mode saved.
        KeyboardOnATerminal terminal;
        terminal.session.set_restore_bytes("\x1b[?25h");
        system_calls().reads = {test.result};
        try {
            (void)terminal.keyboard.read_key();
            ADD_FAILURE() << "a key was read";
        } catch (const ReportedFailure& reported) {
            EXPECT_EQ(reported.error, test.reported_error);
            EXPECT_EQ(reported.name, test.reported_error == 0 ? "" : "/dev/pts/7");
        }
        // EIO and end of file both mark the session as hung up; other errors leave it usable, so
        // its restore bytes are still written.
        EXPECT_EQ(terminal.session.hung_up(), test.reported_error == 0);
        terminal.session.give_back();
        EXPECT_EQ(system_calls().written.empty(), test.reported_error == 0) << "no restore bytes to a hung-up terminal";
        EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
    }
}

// The order of the bases matters: the script is reset first, and only then does the session of the
// second base enter raw mode.
class KeysFromTheTerminal : public SystemCallFailures, protected KeyboardOnATerminal {};

TEST_F(KeysFromTheTerminal, InterruptedWaitsAndReadsAreRetried)
{
    system_calls().ppoll_errors = {EINTR, EINTR};
    system_calls().reads = {{"", EINTR}, {"", EAGAIN}, {"7", 0}};
    EXPECT_EQ(keyboard.read_key(), quadrix::platform::KeyPress::character('7'));
    // Two interrupted waits and at least one that succeeds. It is a lower bound, as a read that
    // would block may lead to another wait.
    EXPECT_GE(system_calls().ppoll_calls, 3);
    EXPECT_FALSE(session.hung_up());
}

// ----- The whole run: the frame ends it -----

class WholeRun : public SystemCallFailures {
protected:
    ~WholeRun() override
    {
        // The run left the numeric unit with its faults unmasked.
        quadrix::platform::set_extended_numeric_mode();
    }

    // Runs the program on the terminal platform until it ends.
    template <typename End>
    End run_until_end()
    {
        quadrix::posix::Machine machine;
        quadrix::runtime::Frame frame(machine.platform());
        try {
            // Only an End is caught; any other exception leaves the function and fails the test.
            // The result is copied out, and the frame and the machine are destroyed before the
            // caller makes its checks.
            frame.run();
        } catch (const End& end) {
            return end;
        }
        ADD_FAILURE() << "the run did not end as expected";
        // Reached only after the failure has been recorded; it just gives the caller a zeroed
        // value to go on with.
        return {};
    }
};

// A key typed just after the return prompt shows, still in flight from
// before it (a repeat of the key that broke the run, say), lands in the
// prompt's pause and is discarded with the type-ahead; the next one ends
// the wait.
TEST_F(WholeRun, AKeyArrivingInTheReturnPromptsPauseIsNotItsKey)
{
    // The byte 3 arrives as an ordinary key, since raw mode has ISIG off. "y" is the key meant for
    // the prompt.
    system_calls().reads = {{"19"}, {"\x03"}, {"y"}};
    system_calls().late_key_after = "Hit any key to return to system";
    system_calls().late_key = "x";
    EXPECT_EQ(run_until_end<Exited>().status, 0);
    // If the late "x" had ended the wait, "y" would still be in the script.
    EXPECT_TRUE(system_calls().reads.empty()) << "the wait ended by the late key";
    // Must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(system_calls().sleeps_ns.empty());
    EXPECT_GE(system_calls().sleeps_ns.back(), 100'000'000L) << "a pause long enough for a key in flight";
}

// A signal in the pause (a resize, say) does not cut it short.
TEST_F(WholeRun, AnInterruptedReturnPromptPauseGoesOnForItsRest)
{
    system_calls().reads = {{"19"}, {"\x03"}, {"y"}};
    system_calls().nanosleep_errors = {EINTR};
    EXPECT_EQ(run_until_end<Exited>().status, 0);
    // The interrupted call sleeps half its time and the rest must follow. For example, a pause of
    // 200 ms cut at 100 ms would stay below this bound of 150 ms if the rest were dropped.
    EXPECT_GE(system_calls().slept_ns, 150'000'000L);
}

TEST_F(WholeRun, AKeyReadFailureEndsWithOneLineAndStatus255)
{
    system_calls().reads = {{"", EBADF}};
    EXPECT_EQ(run_until_end<Exited>().status, 255);
    EXPECT_EQ(system_calls().diagnostics, "quadrix: /dev/pts/7: Bad file descriptor\n");
    // The mode is captured at the moment of the write to standard error, so this proves the order
    // and not just the final state.
    EXPECT_EQ(system_calls().mode_at_diagnostic.c_lflag, cooked_mode().c_lflag) << "given back before the line";
    EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
}

TEST_F(WholeRun, AHangUpEndsByItsSignalWithNothingMoreWritten)
{
    system_calls().reads = {{"19", 0}, {"", EIO}};
    EXPECT_EQ(run_until_end<Died>().signal_number, SIGHUP);
    EXPECT_EQ(system_calls().diagnostics, "");
    EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
    // Compares the output's size at the last read with its final size, so even one restore byte
    // sent after the hang-up would show.
    EXPECT_EQ(system_calls().written.size(), system_calls().written_before_read) << "nothing after the failed read";
}

TEST_F(WholeRun, AHangUpUnderNohupEndsWithItsStatus)
{
    // Set before the run starts, as nohup does. A signal that is ignored cannot end the process,
    // so the run must end by exit instead.
    system_calls().actions[SIGHUP].sa_handler = SIG_IGN;
    system_calls().reads = {{"", EIO}};
    // 128 plus the signal number is how a shell reports a death by signal; for SIGHUP that is 129.
    EXPECT_EQ(run_until_end<Exited>().status, 128 + SIGHUP);
}

TEST_F(WholeRun, ATerminalThatCannotBeSetUpEndsBeforeTheRun)
{
    const struct {
        const char* name;
        bool input_terminal;
        std::deque<int> open_errors;
        std::deque<int> tcsetattr_errors;
        std::string line;
    } cases[] = {
        {"raw mode refused", true, {}, {EIO}, "quadrix: /dev/pts/7: Input/output error\n"},
        {"the controlling terminal cannot be opened", false, {EACCES}, {}, "quadrix: /dev/tty: Permission denied\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        system_calls() = {};
        system_calls().mode = cooked_mode();
        system_calls().input_terminal = test.input_terminal;
        // EACCES means that the terminal exists but is refused, which ends the run; ENXIO, no
        // controlling terminal at all, lets a redirected run go on.
        system_calls().open_errors = test.open_errors;
        system_calls().tcsetattr_errors = test.tcsetattr_errors;
        EXPECT_EQ(run_until_end<Exited>().status, 255);
        EXPECT_EQ(system_calls().diagnostics, test.line);
        EXPECT_EQ(system_calls().written, "") << "nothing drawn";
        EXPECT_EQ(system_calls().mode.c_lflag, cooked_mode().c_lflag);
        // The run ended before it took over arithmetic faults, so there is no handler to undo.
        EXPECT_EQ(system_calls().actions[SIGFPE].sa_handler, SIG_DFL) << "no fault taken over";
    }
}

TEST_F(WholeRun, AScreensTerminalThatCannotBeSetUpIsNamedAndTheKeysTerminalGivenBack)
{
    system_calls().second_terminal_fds = {1};
    system_calls().tcsetattr_errors = {0, EIO};  // the keys' terminal, then the screen's
    EXPECT_EQ(run_until_end<Exited>().status, 255);
    // The line names the terminal whose change was refused, the second one, and not the one that
    // gives the keys.
    EXPECT_EQ(system_calls().diagnostics, "quadrix: /dev/pts/8: Input/output error\n");
    EXPECT_TRUE(same_mode(system_calls().mode_at_diagnostic, cooked_mode())) << "given back before the line";
    EXPECT_TRUE(same_mode(system_calls().mode, cooked_mode()));
    EXPECT_TRUE(same_mode(system_calls().second_mode, cooked_mode()));
    EXPECT_EQ(system_calls().written, "") << "nothing drawn";
}

TEST_F(WholeRun, WithoutAControllingTerminalARedirectedRunGoesOn)
{
    system_calls().input_terminal = false;
    system_calls().open_errors = {ENXIO};
    // The piped year and its return key; after them the script is empty and reads give end of
    // file.
    system_calls().reads = {{"1998\r", 0}};
    EXPECT_EQ(run_until_end<Exited>().status, 0);
    EXPECT_EQ(system_calls().diagnostics, "");
    EXPECT_NE(system_calls().written.find("SOLSTICE D'HIVER"), std::string::npos) << "the whole report drawn";
}

TEST_F(WholeRun, EachStandardHandleIsAskedOnceWhetherItIsATerminal)
{
    system_calls().reads = {{"", EIO}};
    (void)run_until_end<Died>();
    // One call for standard input and one for standard output; the answers must be kept and passed
    // on instead of being asked for again.
    EXPECT_EQ(system_calls().isatty_calls, 2);
}

}  // namespace
