#include "platform/raw_mode.hpp"

#include <termios.h>
#include <unistd.h>

namespace quadrix::platform {

namespace {

int g_fd = -1;
termios g_saved{};
termios g_raw{};
volatile bool g_raw_on = false;

termios raw_from(termios settings)
{
    // Input: no CR-to-NL mapping, so Enter arrives as 0Dh and Ctrl-J as 0Ah;
    // no XON/XOFF flow control, so Ctrl-S and Ctrl-Q are keys; no break
    // signal, parity stripping or marking.
    settings.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | IXOFF | INLCR | IGNCR | PARMRK);
    // Output: no post-processing; every byte we write is what we mean.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_cflag |= CS8;
    // Local: no echo (the entry draws its own), no line editing, no signals
    // from Ctrl-C, Ctrl-Z or Ctrl-\ (they are keys of the entry), no
    // extended input processing (Ctrl-V is a key too).
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // Reads return as soon as one byte is there.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

}  // namespace

bool enter_raw_mode(int fd)
{
    if (tcgetattr(fd, &g_saved) != 0) {
        return false;
    }
    g_fd = fd;
    g_raw = raw_from(g_saved);
    g_raw_on = tcsetattr(fd, TCSADRAIN, &g_raw) == 0;
    return g_raw_on;
}

void reapply_raw_mode()
{
    if (g_fd >= 0) {
        g_raw_on = tcsetattr(g_fd, TCSADRAIN, &g_raw) == 0;
    }
}

void leave_raw_mode()
{
    if (g_fd >= 0 && g_raw_on) {
        (void)tcsetattr(g_fd, TCSADRAIN, &g_saved);
        g_raw_on = false;
    }
}

unsigned char saved_erase_character() { return g_fd >= 0 ? g_saved.c_cc[VERASE] : 0x7F; }

}  // namespace quadrix::platform
