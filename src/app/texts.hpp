#pragma once

// The program's own texts, bytes of code page 437 (82h is é, 90h is É).
// The hex escapes are closed by splitting the literal, so that a following
// hex digit never joins them.

#include <array>
#include <string_view>

namespace quadrix::app::texts {

inline constexpr std::string_view banner = "Ce programme d\x82termine les dates des \x82quinoxes et des soltices";
inline constexpr std::string_view authorship = "R\x82"
                                               "alis\x82 par l'\x82quipe quadrix";
inline constexpr std::string_view prompt = "Entrez l'ann\x82"
                                           "e d\x82sir\x82"
                                           "e ";
inline constexpr std::string_view out_of_range = "ENTREZ UNE ANN\x90"
                                                 "E ENTRE 1000 ET 3000";
inline constexpr std::string_view header = " Voici les dates de d\x82"
                                           "but des saisons pour ";
inline constexpr std::array<std::string_view, 4> season_titles = {
    "EQUINOXE DE PRINTEMPS",
    "SOLSTICE D'\x90T\x90",
    "EQUINOXE D'AUTOMNE",
    "SOLSTICE D'HIVER",
};
inline constexpr std::string_view first_credit =
    "Programm\x82 selon les formules de Astronomical Formulae for calculator";
inline constexpr std::string_view second_credit = "de Tavrel";

}  // namespace quadrix::app::texts
