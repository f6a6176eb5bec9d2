#include "posix/raw_mode.hpp"

namespace quadrix::posix {

termios raw_mode_of(termios settings)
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
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

termios screen_mode_of(termios settings)
{
    // A key echoed would land in the middle of the screen; ECHONL echoes a
    // line end even without ECHO.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // The renderer's LF scrolls the region and must not become CR LF.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // The rest is the user's. Ctrl-C, Ctrl-\ and Ctrl-Z act as at the
    // shell. What is typed stays in the terminal's queue, edited by its
    // erase and kill keys as a line typed ahead during any command, and the
    // shell reads it once the run is over.
    return settings;
}

}  // namespace quadrix::posix
