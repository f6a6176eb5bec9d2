// The modes made from a terminal's settings: what each must switch off,
// what it sets, and everything else left as the terminal had it.

#include <gtest/gtest.h>

#include <cstring>
#include <termios.h>

#include "posix/raw_mode.hpp"
#include "pty/terminal_state.hpp"

namespace {

using quadrix::posix::raw_mode_of;
using quadrix::posix::screen_mode_of;

struct Flag {
    const char* name;
    tcflag_t termios::*field;
    tcflag_t bit;
};

// Each one left on breaks a key or a byte of the screen.
const Flag must_be_off[] = {
    {"BRKINT", &termios::c_iflag, BRKINT}, {"ICRNL", &termios::c_iflag, ICRNL},  // Enter must arrive as CR
    {"INPCK", &termios::c_iflag, INPCK},   {"ISTRIP", &termios::c_iflag, ISTRIP},
    {"IXON", &termios::c_iflag, IXON},  // Ctrl-S and Ctrl-Q are keys
    {"IXOFF", &termios::c_iflag, IXOFF},   {"INLCR", &termios::c_iflag, INLCR},
    {"IGNCR", &termios::c_iflag, IGNCR},   {"PARMRK", &termios::c_iflag, PARMRK},
    {"OPOST", &termios::c_oflag, OPOST},  // LF must not become CR LF
    {"ECHO", &termios::c_lflag, ECHO},     {"ICANON", &termios::c_lflag, ICANON},
    {"ISIG", &termios::c_lflag, ISIG},      // Ctrl-C is a key of the entry
    {"IEXTEN", &termios::c_lflag, IEXTEN},  // so is Ctrl-V
};

termios all_set()
{
    termios settings;
    std::memset(&settings, 0xFF, sizeof settings);
    return settings;
}

termios none_set()
{
    termios settings;
    std::memset(&settings, 0, sizeof settings);
    return settings;
}

TEST(RawMode, EachFlagThatWouldChangeAKeyOrAByteIsOff)
{
    const termios raw = raw_mode_of(all_set());
    for (const Flag& flag : must_be_off) {
        EXPECT_EQ(raw.*flag.field & flag.bit, 0U) << flag.name;
    }
}

TEST(RawMode, EightBitCharactersAndAReadOfOneByteWithoutTimeout)
{
    for (const termios& from : {all_set(), none_set()}) {
        const termios raw = raw_mode_of(from);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
    }
}

// The terminal's other settings are its user's: the erase character, the
// line's speed and parity, the flags that raw mode does not need changed.
TEST(RawMode, EverythingElseIsLeftAsItWas)
{
    const auto mask_of = [](tcflag_t termios::*field) {
        tcflag_t mask = 0;
        for (const Flag& flag : must_be_off) {
            if (flag.field == field) {
                mask |= flag.bit;
            }
        }
        return mask;
    };
    const termios from = all_set();
    const termios raw = raw_mode_of(from);
    EXPECT_EQ(raw.c_iflag, from.c_iflag & ~mask_of(&termios::c_iflag));
    EXPECT_EQ(raw.c_oflag, from.c_oflag & ~mask_of(&termios::c_oflag));
    EXPECT_EQ(raw.c_lflag, from.c_lflag & ~mask_of(&termios::c_lflag));
    EXPECT_EQ(raw.c_cflag, from.c_cflag);
    EXPECT_EQ(raw.c_line, from.c_line);
    EXPECT_EQ(cfgetispeed(&raw), cfgetispeed(&from));
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&from));
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (i != VMIN && i != VTIME) {
            EXPECT_EQ(raw.c_cc[i], from.c_cc[i]) << "c_cc[" << i << "]";
        }
    }

    const termios nothing = none_set();
    const termios bare = raw_mode_of(nothing);
    EXPECT_EQ(bare.c_iflag, 0U);
    EXPECT_EQ(bare.c_oflag, 0U);
    EXPECT_EQ(bare.c_lflag, 0U);
    EXPECT_EQ(bare.c_cflag, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&bare), cfgetospeed(&nothing));
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (i != VMIN && i != VTIME) {
            EXPECT_EQ(bare.c_cc[i], 0) << "c_cc[" << i << "]";
        }
    }
}

// A terminal that shows the screen and whose keys are not read: only what
// would spoil the screen goes; its user's signal keys, flow control and
// line editing stay, so that Ctrl-C, Ctrl-\ and Ctrl-Z work as at the shell.
TEST(ScreenMode, NoEchoAndNoPostProcessingAndNothingElse)
{
    const struct {
        const char* name;
        tcflag_t termios::*field;
        tcflag_t bit;
        bool on;
    } flags[] = {
        {"ECHO", &termios::c_lflag, ECHO, false},      // a key would land in the screen
        {"ECHONL", &termios::c_lflag, ECHONL, false},  // echoes a line end without ECHO
        {"OPOST", &termios::c_oflag, OPOST, false},    // the LF that scrolls must stay LF
        {"ISIG", &termios::c_lflag, ISIG, true},
        {"ICANON", &termios::c_lflag, ICANON, true},  // what is typed waits for the shell as typed
        {"IEXTEN", &termios::c_lflag, IEXTEN, true},
        {"IXON", &termios::c_iflag, IXON, true},
        {"ICRNL", &termios::c_iflag, ICRNL, true},
        {"BRKINT", &termios::c_iflag, BRKINT, true},
    };
    const termios from = all_set();
    const termios mode = screen_mode_of(from);
    for (const auto& flag : flags) {
        EXPECT_EQ((mode.*flag.field & flag.bit) != 0, flag.on) << flag.name;
    }
    EXPECT_EQ(mode.c_lflag, from.c_lflag & ~static_cast<tcflag_t>(ECHO | ECHONL));
    EXPECT_EQ(mode.c_oflag, from.c_oflag & ~static_cast<tcflag_t>(OPOST));
    EXPECT_EQ(mode.c_iflag, from.c_iflag);
    EXPECT_EQ(mode.c_cflag, from.c_cflag);
    EXPECT_EQ(std::memcmp(mode.c_cc, from.c_cc, sizeof mode.c_cc), 0) << "the signal characters, VMIN and VTIME";
    EXPECT_EQ(cfgetospeed(&mode), cfgetospeed(&from));

    const termios nothing = none_set();
    const termios bare = screen_mode_of(nothing);
    EXPECT_TRUE(quadrix::testing::same_termios(bare, nothing)) << "sets nothing";
    EXPECT_EQ(cfgetospeed(&bare), cfgetospeed(&nothing));
}

}  // namespace
