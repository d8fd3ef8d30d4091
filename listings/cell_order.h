// How the cells of a list compare when it sorts and match when it filters: numbers by
// their value, text ignoring case. Portable, so that the windows' order is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "listings/cell_table.h"

namespace orv {

// How a column's cells compare: hexadecimal and decimal numbers by their value, the rest
// as text.
enum class ColumnKind { kText, kHex, kDecimal };

// The kind of `column`: hexadecimal when most of its non-empty cells are hexadecimal
// digits and one of them has a letter, decimal when most are decimal numbers ("12",
// "-3", "7.25"), otherwise text.
ColumnKind KindOfColumn(const CellTable& table, size_t column);

// Below zero, zero or above zero as `a` sorts before, with or after `b` in a column of
// `kind`. An empty cell comes first. In a column of numbers, numbers follow by value
// ("0010" and "10" are equal) and then the cells that are not numbers, as text. Text
// compares ignoring case (ASCII, Latin-1, Greek, Cyrillic and the full-width letters),
// code unit by code unit, a prefix first.
int CompareCells(CellView a, CellView b, ColumnKind kind);

// The order of CompareCells as keys that sort as plain numbers: each cell stands for a
// string of small units, read a piece at a time, most significant first. Two cells
// compare as their pieces do, piece 0 first; from the first piece of zero on a key has
// ended. A piece has at most kKeyPieceBits bits.
inline constexpr unsigned kKeyPieceBits = 40;
uint64_t KeyPiece(CellView cell, ColumnKind kind, size_t piece);
// In a text column, how many pieces `a` and `b` share from the start: a sort may go on
// from there for cells that share those.
size_t CommonKeyPieces(CellView a, CellView b);

// `text` with each code unit in the lower case that CompareCells ignores case by.
std::u16string FoldCase(std::u16string_view text);
// Whether `cell` contains `folded`, a FoldCase'd text, ignoring case; an empty text is in
// every cell.
bool CellContains(CellView cell, std::u16string_view folded);

}  // namespace orv
