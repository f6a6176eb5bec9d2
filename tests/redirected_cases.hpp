#pragma once

// What a run with redirected standard input and output writes, alike on
// every system: the bytes of its pieces, and the inputs that every system's
// harness runs, with the exact output and exit status of each.

#include <cstdio>
#include <string>
#include <vector>

#include "expected_texts.hpp"

namespace quadrix::testing::redirected {

inline const std::string crlf = "\r\n";
inline const std::string prompt = expected::cp437(expected::prompt);
// Up to the first prompt's "? ".
inline const std::string first_screen = expected::crlf_bytes(expected::first_screen) + prompt;
// The line end of the entry, then the report.
inline const std::string report_of_1998 = crlf + expected::crlf_bytes(expected::report_1998);
inline const std::string end_of_input_report =
    crlf + "Input past end of file in module QUADRIX  at address 1F4C:0B7E" + crlf;
inline const std::string redo = crlf + crlf + "Redo from start" + crlf;

// Shows bytes readably in a failure message.
inline std::string visible(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

struct InputCase {
    const char* name;
    std::string input;
    std::string output;
    int status;
};

// The line ends, the end of input and the break byte, which a system's
// handles could change (a C library's text mode drops the CR of CR LF).
inline std::vector<InputCase> common_input_cases()
{
    return {
        {"CR", "1998\r", first_screen + report_of_1998, 0},
        {"LF alone, as echo writes it", "1998\n", first_screen + report_of_1998, 0},
        {"CR LF", "1998\r\n", first_screen + report_of_1998, 0},
        {"empty input", "", first_screen + end_of_input_report, 62},
        {"no line end after the year", "1998", first_screen + end_of_input_report, 62},
        {"a break byte",
         "19\x03"
         "1998\r",
         first_screen + "*Break*", 0},
    };
}

}  // namespace quadrix::testing::redirected
