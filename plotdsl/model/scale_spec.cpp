// The ColorBrewer palette table.
#include "plotdsl/model/scale_spec.h"

#include <array>

namespace plotdsl {

namespace {

using P = BrewerPalette;

// The Greys row holds only a span over this array, so it needs static storage that lasts as long
// as the table.
constexpr std::array<std::string_view, 1> kGreysAliases{"Grays"};

// Search order; the descriptions are shown by the editor and the language
// service.
const std::array<BrewerPaletteInfo, 35> kPalettes{{
    {"Set1", {}, "9 qualitative colors (bold)", P::Set1},
    {"Set2", {}, "8 qualitative colors (pastel)", P::Set2},
    {"Set3", {}, "12 qualitative colors (light)", P::Set3},
    {"Pastel1", {}, "9 pastel qualitative", P::Pastel1},
    {"Pastel2", {}, "8 pastel qualitative", P::Pastel2},
    {"Dark2", {}, "8 dark qualitative", P::Dark2},
    {"Paired", {}, "12 paired colors", P::Paired},
    {"Accent", {}, "8 accent colors", P::Accent},
    {"Blues", {}, "Sequential blues", P::Blues},
    {"Greens", {}, "Sequential greens", P::Greens},
    {"Reds", {}, "Sequential reds", P::Reds},
    {"Purples", {}, "Sequential purples", P::Purples},
    {"Oranges", {}, "Sequential oranges", P::Oranges},
    {"Greys", kGreysAliases, "Sequential greys", P::Greys},
    {"BuGn", {}, "Blue-green diverging", P::BuGn},
    {"BuPu", {}, "Blue-purple diverging", P::BuPu},
    {"GnBu", {}, "Green-blue", P::GnBu},
    {"OrRd", {}, "Orange-red", P::OrRd},
    {"PuBu", {}, "Purple-blue", P::PuBu},
    {"PuBuGn", {}, "Purple-blue-green", P::PuBuGn},
    {"PuRd", {}, "Purple-red", P::PuRd},
    {"RdPu", {}, "Red-purple", P::RdPu},
    {"YlGn", {}, "Yellow-green", P::YlGn},
    {"YlGnBu", {}, "Yellow-green-blue", P::YlGnBu},
    {"YlOrBr", {}, "Yellow-orange-brown", P::YlOrBr},
    {"YlOrRd", {}, "Yellow-orange-red", P::YlOrRd},
    {"BrBG", {}, "Brown-blue-green diverging", P::BrBG},
    {"PiYG", {}, "Pink-yellow-green diverging", P::PiYG},
    {"PRGn", {}, "Purple-red-green diverging", P::PRGn},
    {"PuOr", {}, "Purple-orange diverging", P::PuOr},
    {"RdBu", {}, "Red-blue diverging", P::RdBu},
    {"RdGy", {}, "Red-gray diverging", P::RdGy},
    {"RdYlBu", {}, "Red-yellow-blue diverging", P::RdYlBu},
    {"RdYlGn", {}, "Red-yellow-green diverging", P::RdYlGn},
    {"Spectral", {}, "Spectral diverging", P::Spectral},
}};

}  // namespace

// The span views the static table itself, so it stays valid and its order is the search order.
std::span<const BrewerPaletteInfo> brewer_palettes() { return kPalettes; }

// Each row's name is tried before its aliases, and the first hit ends the search. "Grays" reaches
// Greys through its alias, while "grays" matches nothing and gives nullopt.
std::optional<BrewerPalette> brewer_palette_from_name(std::string_view name) {
    for (const BrewerPaletteInfo& row : kPalettes) {
        if (row.name == name) return row.id;
        for (std::string_view alias : row.aliases) {
            if (alias == name) return row.id;
        }
    }
    return std::nullopt;
}

// Searches by id instead of indexing, because the rows are not in id order: Paired has id 3 but
// sits in row 6, where row 3 holds Pastel1. Reordering rows therefore changes the listing but not
// this lookup.
const BrewerPaletteInfo& brewer_palette_info(BrewerPalette palette) {
    for (const BrewerPaletteInfo& row : kPalettes) {
        if (row.id == palette) return row;
    }
    // Every enumerator has a row, so only a value cast from outside the enum gets here; it
    // receives the Set1 row, which lets the function always return a reference.
    return kPalettes.front();
}

}  // namespace plotdsl
