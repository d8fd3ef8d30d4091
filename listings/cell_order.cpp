#include "listings/cell_order.h"

#include <algorithm>

namespace orv {

namespace {

char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
  // Latin-1 (bytes of the file widened one by one land here), Greek, Cyrillic, and the
  // full-width Latin letters of Chinese text.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A)) {
    return static_cast<char16_t>(c + 0x20);
  }
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsHexLetter(char16_t c) {
  return (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// All hexadecimal digits; `letter` tells whether one of them is A-F.
bool IsHexNumber(CellView cell, bool& letter) {
  letter = false;
  if (cell.empty()) return false;
  for (char16_t c : cell) {
    if (IsHexLetter(c)) {
      letter = true;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

CellView WithoutLeadingZeros(CellView digits) {
  const size_t first = digits.find_first_not_of(u'0');
  return first == CellView::npos ? CellView() : digits.substr(first);
}

// A number by its parts: "-012.50" is negative, "12" and "5". Zero has no sign.
struct Number {
  bool negative = false;
  CellView whole;
  CellView fraction;
};

bool ParseDecimal(CellView cell, Number& number) {
  size_t i = !cell.empty() && cell[0] == u'-' ? 1 : 0;
  const size_t whole = i;
  while (i < cell.size() && IsDigit(cell[i])) ++i;
  if (i == whole) return false;
  number.whole = WithoutLeadingZeros(cell.substr(whole, i - whole));
  number.fraction = {};
  if (i < cell.size()) {
    if (cell[i] != u'.' || i + 1 == cell.size()) return false;
    for (size_t k = i + 1; k < cell.size(); ++k) {
      if (!IsDigit(cell[k])) return false;
    }
    number.fraction = cell.substr(i + 1);
    number.fraction = number.fraction.substr(0, number.fraction.find_last_not_of(u'0') + 1);
  }
  number.negative = whole == 1 && !(number.whole.empty() && number.fraction.empty());
  return true;
}

// A cell of a column of numbers: empty, a number, or anything else, which sorts as text
// after the numbers.
enum class Rank { kEmpty, kNumber, kText };

Rank RankOf(CellView cell, ColumnKind kind, Number& number) {
  if (cell.empty()) return Rank::kEmpty;
  bool letter;
  if (kind == ColumnKind::kHex ? !IsHexNumber(cell, letter) : !ParseDecimal(cell, number)) {
    return Rank::kText;
  }
  if (kind == ColumnKind::kHex) number = {false, WithoutLeadingZeros(cell), {}};
  return Rank::kNumber;
}

int CompareText(CellView a, CellView b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = FoldUnit(a[i]), y = FoldUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// By value: more whole digits is larger; of as many, the first digit that differs
// decides, the fractions' missing digits reading as 0.
int CompareMagnitudes(const Number& a, const Number& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  const int whole = CompareText(a.whole, b.whole);
  return whole != 0 ? whole : CompareText(a.fraction, b.fraction);
}

int CompareNumbers(const Number& a, const Number& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const int magnitude = CompareMagnitudes(a, b);
  return a.negative ? -magnitude : magnitude;
}

// The keys. A text column's cell is its folded code units, each one more than its value
// (17 bits), two to a piece. A column of numbers has units of 5 bits, eight to a piece:
// an empty cell has none; a number has 1, for a decimal column its sign (1 negative, 2
// not), its count of whole digits (two units, a byte), then its digits, each one more
// than its value; any other cell has 2 and then four units for each folded code unit.
// A negative number's units after its sign are turned round and end in the largest, so
// that a larger or longer magnitude comes first.
constexpr unsigned kTextUnitBits = 17;
constexpr size_t kTextUnitsPerPiece = 2;
constexpr unsigned kNumberUnitBits = 5;
constexpr size_t kNumberUnitsPerPiece = 8;
constexpr uint64_t kTurned = 17;  // a turned unit u is 17 - u; the end of one is 17
static_assert(kTextUnitBits * kTextUnitsPerPiece <= kKeyPieceBits, "a text piece fits");
static_assert(kNumberUnitBits * kNumberUnitsPerPiece == kKeyPieceBits, "a number piece fits");

uint64_t TextPiece(CellView cell, size_t piece) {
  uint64_t key = 0;
  for (size_t i = piece * kTextUnitsPerPiece; i < (piece + 1) * kTextUnitsPerPiece; ++i) {
    key = key << kTextUnitBits | (i < cell.size() ? FoldUnit(cell[i]) + 1u : 0u);
  }
  return key;
}

// Collects the units of one piece of a number column's key as they are put in order.
class NumberUnits {
 public:
  explicit NumberUnits(size_t piece) : first_(piece * kNumberUnitsPerPiece) {}
  bool Full() const { return at_ >= first_ + kNumberUnitsPerPiece; }
  void Put(uint64_t unit) {
    if (at_ >= first_ && at_ < first_ + kNumberUnitsPerPiece) {
      key_ |= unit << (kNumberUnitBits * (first_ + kNumberUnitsPerPiece - 1 - at_));
    }
    ++at_;
  }
  uint64_t Key() const { return key_; }

 private:
  size_t first_;
  size_t at_ = 0;
  uint64_t key_ = 0;
};

uint64_t DigitValue(char16_t c) {
  return IsDigit(c) ? c - u'0' : FoldUnit(c) - u'a' + 10u;
}

uint64_t NumberPiece(CellView cell, ColumnKind kind, size_t piece) {
  NumberUnits units(piece);
  Number number;
  const Rank rank = RankOf(cell, kind, number);
  if (rank == Rank::kEmpty) return 0;
  if (rank == Rank::kText) {
    units.Put(2);
    for (size_t i = 0; i < cell.size() && !units.Full(); ++i) {
      for (int shift = 12; shift >= 0; shift -= 4)
        units.Put((FoldUnit(cell[i]) >> shift & 15) + 1u);
    }
    return units.Key();
  }
  units.Put(1);
  if (kind == ColumnKind::kDecimal) units.Put(number.negative ? 1 : 2);
  const auto put = [&](uint64_t unit) { units.Put(number.negative ? kTurned - unit : unit); };
  const size_t count = std::min<size_t>(number.whole.size(), 255);
  put((count >> 4) + 1);
  put((count & 15) + 1);
  for (CellView digits : {number.whole, number.fraction}) {
    for (size_t i = 0; i < digits.size() && !units.Full(); ++i) put(DigitValue(digits[i]) + 1);
  }
  if (number.negative) units.Put(kTurned);
  return units.Key();
}

}  // namespace

ColumnKind KindOfColumn(const CellTable& table, size_t column) {
  uint64_t filled = 0, hex = 0, letters = 0, decimal = 0;
  Number number;
  for (uint64_t row = 0; row < table.Rows(); ++row) {
    const CellView cell = table.Cell(row, column);
    if (cell.empty()) continue;
    ++filled;
    bool letter;
    if (IsHexNumber(cell, letter)) {
      ++hex;
      letters += letter;
    }
    decimal += ParseDecimal(cell, number);
  }
  if (letters > 0 && 2 * hex > filled) return ColumnKind::kHex;
  if (2 * decimal > filled) return ColumnKind::kDecimal;
  return ColumnKind::kText;
}

int CompareCells(CellView a, CellView b, ColumnKind kind) {
  if (kind == ColumnKind::kText) return CompareText(a, b);
  Number x, y;
  const Rank rank_a = RankOf(a, kind, x), rank_b = RankOf(b, kind, y);
  if (rank_a != rank_b) return rank_a < rank_b ? -1 : 1;
  if (rank_a == Rank::kText) return CompareText(a, b);
  return rank_a == Rank::kEmpty ? 0 : CompareNumbers(x, y);
}

uint64_t KeyPiece(CellView cell, ColumnKind kind, size_t piece) {
  return kind == ColumnKind::kText ? TextPiece(cell, piece) : NumberPiece(cell, kind, piece);
}

size_t CommonKeyPieces(CellView a, CellView b) {
  size_t units = 0;
  while (units < a.size() && units < b.size() && FoldUnit(a[units]) == FoldUnit(b[units])) {
    ++units;
  }
  if (units == a.size() && units == b.size()) units += kTextUnitsPerPiece;  // ended alike
  return units / kTextUnitsPerPiece;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldUnit(c);
  return folded;
}

bool CellContains(CellView cell, std::u16string_view folded) {
  if (folded.empty()) return true;
  const char16_t first = folded[0];
  for (size_t start = 0; start + folded.size() <= cell.size(); ++start) {
    if (FoldUnit(cell[start]) != first) continue;
    size_t i = 1;
    while (i < folded.size() && FoldUnit(cell[start + i]) == folded[i]) ++i;
    if (i == folded.size()) return true;
  }
  return false;
}

}  // namespace orv
