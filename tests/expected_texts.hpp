#pragma once

// What the program shows, spelled out once, apart from the code's own texts:
// a slip in those must fail the tests. Written in UTF-8 as a user reads it;
// the helpers give the code-page-437 bytes of a redirected run (é is 82h, É
// is 90h, lines end in CR LF) or the rows of a screen.

#include <cassert>
#include <string>
#include <string_view>
#include <vector>

namespace quadrix::testing::expected {

inline const std::string banner = "Ce programme détermine les dates des équinoxes et des soltices";
inline const std::string authorship = "Réalisé par l'équipe quadrix";
// The prompt with the "? " the entry writes after it.
inline const std::string prompt = "Entrez l'année désirée ? ";
inline const std::string out_of_range = "ENTREZ UNE ANNÉE ENTRE 1000 ET 3000";
inline const std::string header = " Voici les dates de début des saisons pour ";

// The lines before the first prompt, as printed.
inline const std::vector<std::string> first_screen = {"", banner, authorship, ""};

// The report of 1998 as printed after the entry, from line 1 of the cleared
// screen; the header's number item keeps its closing blank.
inline const std::vector<std::string> report_1998 = {
    "",
    header + " 1998 ",
    "",
    "EQUINOXE DE PRINTEMPS",
    " 1998 MARS 20  A  19 H 50 MIN",
    "",
    "SOLSTICE D'ÉTÉ",
    " 1998 JUIN 21  A  14 H 5 MIN",
    "",
    "EQUINOXE D'AUTOMNE",
    " 1998 SEPTEMBRE 23  A  5 H 39 MIN",
    "",
    "SOLSTICE D'HIVER",
    " 1998 DECEMBRE 22  A  1 H 50 MIN",
    "",
    "",
    "Programmé selon les formules de Astronomical Formulae for calculator",
    "de Tavrel",
    authorship,
};

// The code-page-437 bytes of a text: only é and É are outside ASCII here.
inline std::string cp437(std::string_view utf8)
{
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.substr(i, 2) == "é") {
            bytes.push_back('\x82');
            ++i;
        } else if (utf8.substr(i, 2) == "É") {
            bytes.push_back('\x90');
            ++i;
        } else {
            assert(static_cast<unsigned char>(utf8[i]) < 0x80 && "a character these helpers do not know");
            bytes.push_back(utf8[i]);
        }
    }
    return bytes;
}

// The bytes of lines written to redirected output, each ended by CR LF.
inline std::string crlf_bytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += cp437(line) + "\r\n";
    }
    return bytes;
}

inline std::string trimmed(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// Screen rows as the memory platform reads them: code page 437, without
// trailing blanks.
inline std::vector<std::string> cp437_rows(const std::vector<std::string>& lines)
{
    std::vector<std::string> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        rows.push_back(trimmed(cp437(line)));
    }
    return rows;
}

// Screen rows as a terminal shows them: UTF-8, without trailing blanks.
inline std::vector<std::string> utf8_rows(const std::vector<std::string>& lines)
{
    std::vector<std::string> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        rows.push_back(trimmed(line));
    }
    return rows;
}

}  // namespace quadrix::testing::expected
