#include "pty/pty_terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quadrix::testing {
namespace {

using namespace std::chrono_literals;

PtyTerminal shell(const std::string& script, const PtyOptions& options = {})
{
    return PtyTerminal("/bin/sh", {"-c", script}, options);
}

// A file of our own under /tmp, removed at the end of the test.
class TempFile {
public:
    TempFile()
    {
        char pattern[] = "/tmp/pty_terminal_test.XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "mkstemp");
        close(fd);
        m_path = pattern;
    }
    ~TempFile() { unlink(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return m_path; }
    std::string contents() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& bytes) const { std::ofstream(m_path, std::ios::binary) << bytes; }

private:
    std::string m_path;
};

TEST(PtyTerminal, ScreenShowsWhatTheProgramDrew)
{
    // A 5 x 20 screen: rows 1-3 scroll, row 5 is a status line that must stay.
    PtyTerminal t = shell("printf '\\033[2J\\033[1;1Htop1\\033[2;1Htop2\\033[3;1Htop3\\033[5;1Hstatus"
                          "\\033[1;3r\\033[3;1H\\n"
                          "\\033[4;3Hé\\033[4;6H漢x"
                          "\\033[?25l\\033[4 q'",
                          {.rows = 5, .columns = 20});
    // Nothing is parsed before the first pump: this is libvterm's reset state.
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.cursor_shape(), CursorShape::Block);

    // Exit first: output written just before the exit must not be lost.
    ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
    const std::vector<std::string> expected = {
        "top2",     "top3", "",
        "  é  漢x",  // é: UTF-32 to UTF-8; 漢 covers two cells, the second must not add text
        "status",
    };
    EXPECT_EQ(t.rows(), expected) << t.screen_dump();
    EXPECT_EQ(t.cursor(), (ScreenPosition{4, 9})) << t.screen_dump();  // 1-based, as the CUP above
    EXPECT_FALSE(t.cursor_visible());
    EXPECT_EQ(t.cursor_shape(), CursorShape::Underline);
}

// The program reads the pty raw and copies what arrives to a file, byte for
// byte; its prompt goes to stderr, which stays the terminal.
TEST(PtyTerminal, KeysReachTheProgramAsTerminalBytes)
{
    struct Case {
        const char* name;
        std::function<void(PtyTerminal&)> act;
        std::string bytes;  // as xterm sends them
    };
    const Case cases[] = {
        // A dropped or misplaced modifier gives plain ESC [ D.
        {"Ctrl-Left", [](PtyTerminal& t) { t.press(VTERM_KEY_LEFT, VTERM_MOD_CTRL); }, "\x1b[1;5D"},
        {"Ctrl-C", [](PtyTerminal& t) { t.press_char('c', VTERM_MOD_CTRL); }, "\x03"},
        {"Enter", [](PtyTerminal& t) { t.press(VTERM_KEY_ENTER); }, "\r"},  // CR, not LF
        // Two- and three-byte characters: typed text is decoded, then re-encoded by libvterm.
        {"typed UTF-8", [](PtyTerminal& t) { t.type_text("é€"); }, "\xc3\xa9\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile out;
        PtyTerminal t = shell("stty raw -echo; printf ready >&2; head -c " + std::to_string(c.bytes.size()),
                              {.stdout_file = out.path()});
        ASSERT_TRUE(t.wait_for_text(1, "ready")) << t.screen_dump();
        c.act(t);
        ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
        EXPECT_EQ(out.contents(), c.bytes);
        EXPECT_EQ(t.rows()[0], "ready") << t.screen_dump();  // nothing from stdout on the screen
    }
}

TEST(PtyTerminal, TerminalAnswersQueries)
{
    TempFile out;
    // Cursor position report: the program waits for the answer, so a reply
    // left in libvterm hangs it.
    PtyTerminal t = shell("stty raw -echo; printf '\\033[3;7H\\033[6n' >&2; head -c 6", {.stdout_file = out.path()});
    ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
    EXPECT_EQ(out.contents(), "\x1b[3;7R");
}

TEST(PtyTerminal, StdinFromFileOutputOnScreen)
{
    TempFile in;
    in.write("one\ntwo\n");
    PtyTerminal t("/bin/cat", {}, {.stdin_file = in.path()});
    ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
    EXPECT_EQ(t.rows()[0], "one") << t.screen_dump();
    EXPECT_EQ(t.rows()[1], "two") << t.screen_dump();
}

TEST(PtyTerminal, ExitStatusIsShellStyle)
{
    struct Case {
        const char* name;
        std::string script;
        std::function<void(PtyTerminal&)> act;
        int status;
    };
    const auto nothing = [](PtyTerminal&) {};
    const Case cases[] = {
        {"exit 0", "exit 0", nothing, 0},
        {"exit 3", "exit 3", nothing, 3},  // the code itself, not the raw wait status
        {"SIGTERM", "printf ready; exec sleep 30", [](PtyTerminal& t) { t.send_signal(SIGTERM); }, 128 + SIGTERM},
        // Only a controlling terminal turns the key into SIGINT.
        {"Ctrl-C", "printf ready; exec sleep 30", [](PtyTerminal& t) { t.press_char('c', VTERM_MOD_CTRL); },
         128 + SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t = shell(c.script);
        if (c.script.starts_with("printf ready")) {
            ASSERT_TRUE(t.wait_for_text(1, "ready")) << t.screen_dump();
        }
        c.act(t);
        EXPECT_EQ(t.wait_exit(), c.status) << t.screen_dump();
    }
}

TEST(PtyTerminal, DestructorEndsAndReapsARunningChild)
{
    pid_t pid = 0;
    {
        PtyTerminal t("/bin/sleep", {"30"});
        pid = t.pid();
        EXPECT_EQ(t.wait_exit(50ms), std::nullopt);
    }
    // A zombie still accepts signal 0: ESRCH means killed and reaped.
    const int result = kill(pid, 0);
    const int error = errno;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ESRCH);
}

TEST(PtyTerminal, StartFailuresThrow)
{
    try {
        PtyTerminal t("/nonexistent/program", {});
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT) << e.what();
    }
    EXPECT_THROW(PtyTerminal("/bin/cat", {}, {.stdin_file = "/nonexistent/input"}), std::system_error);
}

TEST(PtyTerminal, ChildGetsOnlyWhatTheTestGives)
{
    setenv("QUADRIX_TEST_PARENT_ONLY", "1", 1);  // must not leak into the child
    PtyTerminal env("/usr/bin/env", {}, {.environment = {"TERM=xterm-256color", "ONLY=this"}});
    ASSERT_EQ(env.wait_exit(), 0) << env.screen_dump();
    EXPECT_EQ(env.rows()[0], "TERM=xterm-256color") << env.screen_dump();
    EXPECT_EQ(env.rows()[1], "ONLY=this") << env.screen_dump();
    EXPECT_EQ(env.rows()[2], "") << env.screen_dump();
    unsetenv("QUADRIX_TEST_PARENT_ONLY");

    // A descriptor the test runner left inheritable must not reach the program.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    PtyTerminal fds = shell("test -e /proc/self/fd/" + std::to_string(stray));
    EXPECT_EQ(fds.wait_exit(), 1) << fds.screen_dump();
    close(stray);
}

TEST(PtyTerminal, SizeAtStartAndAfterResize)
{
    PtyTerminal t = shell("stty size; read line; stty size; printf '\\033[7;25Hz'", {.rows = 5, .columns = 20});
    // Set before exec: a size set later would read 0 0 here.
    ASSERT_TRUE(t.wait_for_text(1, "5 20")) << t.screen_dump();
    t.resize(7, 30);
    t.press(VTERM_KEY_ENTER);
    ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
    const std::vector<std::string> expected = {
        "5 20",
        "",
        "7 30",
        "",
        "",
        "",
        std::string(24, ' ') + "z",  // a libvterm left at 5 x 20 would clamp this to row 5, column 20
    };
    EXPECT_EQ(t.rows(), expected) << t.screen_dump();
}

TEST(PtyTerminal, SlaveTermiosShowsWhatTheProgramLeft)
{
    PtyTerminal t = shell("printf ready; read line; stty -echo -icanon");
    ASSERT_TRUE(t.wait_for_text(1, "ready")) << t.screen_dump();
    const termios before = t.slave_termios();
    EXPECT_NE(before.c_lflag & ECHO, 0u);
    EXPECT_NE(before.c_lflag & ICANON, 0u);
    t.press(VTERM_KEY_ENTER);
    ASSERT_EQ(t.wait_exit(), 0) << t.screen_dump();
    const termios after = t.slave_termios();  // the child is gone; the settings stay
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), 0u);
}

}  // namespace
}  // namespace quadrix::testing
