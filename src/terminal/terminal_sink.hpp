#pragma once

// Where the renderer's bytes go: the realisation's terminal, whatever
// carries bytes to it (a descriptor, a page's terminal, a test's buffer).

#include <string_view>

namespace quadrix::platform {

class TerminalSink {
public:
    virtual ~TerminalSink() = default;

    // Hands the bytes to the terminal, all of them; a sink that finds the
    // terminal gone drops them and says so from then on through may_draw.
    virtual void write(std::string_view bytes) = 0;

    // Whether anything may be written now: not while the terminal is given
    // back, nor once it has gone. The grid keeps what is not drawn, and the
    // realisation's repaint shows it.
    virtual bool may_draw() const { return true; }

    // A realisation that gives the terminal back itself, on every way out,
    // keeps the bytes that do it: they come to keep_restore_bytes each time
    // they change, and the renderer's finish writes nothing of its own.
    virtual bool keeps_restore_bytes() const { return false; }
    virtual void keep_restore_bytes(std::string_view bytes) { (void)bytes; }
};

}  // namespace quadrix::platform
