#pragma once

// The bytes for the page's terminal, handed to the page's glue.

#include <string_view>

#include "terminal/terminal_sink.hpp"

namespace quadrix::browser {

class Sink final : public platform::TerminalSink {
public:
    void write(std::string_view bytes) override;
};

}  // namespace quadrix::browser
