/*
 * Runs one question-and-report session on the program's console, in a fixed order. Entry repeats
 * until a year passes the range test; the screen is then cleared and four passes each compute a
 * mean instant and hand it on for refinement. Control leaves through the services, not by a
 * return.
 */
#include "app/dialogue.hpp"

#include <cstdint>

#include "app/number_entry.hpp"
#include "app/texts.hpp"

namespace quadrix::app {

namespace {

// The program's variables, zero at start.
struct Variables {
    std::int16_t year = 0;
    double jde = 0.0;
    std::int16_t season_index = 0;
};

}  // namespace

void RunDialogue(Program& program)
{
    using console::PrintEnd;
    console::Console& console = program.console;
    Variables variables;

    console.ClearScreen();
    console.PrintText("", PrintEnd::EndOfLine);
    console.PrintText(texts::banner, PrintEnd::EndOfLine);
    console.PrintText(texts::authorship, PrintEnd::EndOfLine);
    console.PrintText("", PrintEnd::EndOfLine);

    NumberEntry entry(program);
    for (;;) {
        variables.year = entry.InputInteger(texts::prompt);
        // Both bounds are accepted: 1000 and 3000 pass, while 999 or 3001 prints the message and
        // asks again without clearing the screen.
        if (variables.year >= 1000 && variables.year <= 3000) {
            break;
        }
        console.PrintText(texts::out_of_range, PrintEnd::EndOfLine);
    }

    console.ClearScreen();
    console.PrintText("", PrintEnd::EndOfLine);
    // The semicolon ending keeps the line open, so the year follows the header on it.
    console.PrintText(texts::header, PrintEnd::Semicolon);
    console.PrintNumber(variables.year, PrintEnd::EndOfLine);
    console.PrintText("", PrintEnd::EndOfLine);
    for (std::int16_t k = 0; k < 4; ++k) {
        variables.jde = seasons::MeanSeasonInstant(program.backend, variables.year, k);
        // The title goes out before the refinement, which is given the console too.
        console.PrintText(texts::season_titles[static_cast<std::size_t>(k)], PrintEnd::EndOfLine);
        variables.season_index = k;
        seasons::RefineSeasonInstant(console, program.backend, variables.jde, variables.season_index);
        console.PrintText("", PrintEnd::EndOfLine);
    }

    console.PrintText("", PrintEnd::EndOfLine);
    console.PrintText(texts::first_credit, PrintEnd::EndOfLine);
    console.PrintText(texts::second_credit, PrintEnd::EndOfLine);
    console.PrintText(texts::authorship, PrintEnd::EndOfLine);
    // This call must not return, because the function is declared [[noreturn]].
    program.services.EndProgram();
}

}  // namespace quadrix::app
