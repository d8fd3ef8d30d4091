#include "listings/row_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace orv {
namespace {

// A table of every kind of cell: names (text, with case and Chinese), hexadecimal
// addresses, decimal counts, empty cells among each.
constexpr std::array<std::array<const char16_t*, 3>, 8> kRows = {{
    {u"beta", u"00001000", u"12"},
    {u"Alpha", u"0000FFFF", u"-3"},
    {u"", u"00000010", u"7.25"},
    {u"区段表", u"", u"100"},
    {u"ALPHA", u"0000A000", u""},
    {u"gamma", u"00001000", u"7.5"},
    {u"区段", u"10", u"0"},
    {u"Éclair", u"FFFFFFFF0", u"12"},
}};

CellTable Table() {
  CellTable table(3);
  for (const auto& row : kRows) {
    const std::array<CellView, 3> cells = {row[0], row[1], row[2]};
    table.Row(cells);
  }
  return table;
}

std::vector<uint64_t> Shown(const RowOrder& order) {
  std::vector<uint64_t> rows;
  for (uint64_t i = 0; i < order.Shown(); ++i) rows.push_back(order.RowAt(i));
  return rows;
}

TEST(RowOrderTest, ColumnsAreNumbersWhenMostOfTheirCellsAre) {
  const CellTable table = Table();
  EXPECT_EQ(KindOfColumn(table, 0), ColumnKind::kText);
  EXPECT_EQ(KindOfColumn(table, 1), ColumnKind::kHex);
  EXPECT_EQ(KindOfColumn(table, 2), ColumnKind::kDecimal);
  // Digits alone order the same in either base.
  CellTable digits(1);
  for (CellView cell : {u"0010", u"9", u"Error"}) digits.Row(&cell, 1);
  EXPECT_EQ(KindOfColumn(digits, 0), ColumnKind::kDecimal);
}

TEST(RowOrderTest, CellsCompareByValueOrIgnoringCase) {
  const struct {
    CellView a, b;
    ColumnKind kind;
    int order;
  } cases[] = {
      {u"", u"0", ColumnKind::kHex, -1},                 // empty first
      {u"", u"a", ColumnKind::kText, -1},                // in text too
      {u"0010", u"10", ColumnKind::kHex, 0},             // by value, not by digits
      {u"000F", u"10", ColumnKind::kHex, -1},            //
      {u"ff", u"FE", ColumnKind::kHex, 1},               // the digits' case
      {u"FFFFFFFF0", u"FFFFFFFF", ColumnKind::kHex, 1},  // longer than eight digits
      {u"Error", u"FFFFFFFF", ColumnKind::kHex, 1},      // text after the numbers
      {u"9", u"10", ColumnKind::kDecimal, -1},           //
      {u"-3", u"0", ColumnKind::kDecimal, -1},           //
      {u"-10", u"-9", ColumnKind::kDecimal, -1},         //
      {u"-0", u"0.00", ColumnKind::kDecimal, 0},         //
      {u"7.5", u"7.25", ColumnKind::kDecimal, 1},        //
      {u"7.50", u"7.5", ColumnKind::kDecimal, 0},        //
      {u"alpha", u"ALPHA", ColumnKind::kText, 0},        //
      {u"Alpha", u"beta", ColumnKind::kText, -1},        //
      {u"éclair", u"ÉCLAIR", ColumnKind::kText, 0},      // Latin-1
      {u"ｚ", u"Ｚ", ColumnKind::kText, 0},              // full-width
      {u"区段", u"区段表", ColumnKind::kText, -1},       // a prefix first
      {u"zeta", u"区段", ColumnKind::kText, -1},         // by code unit
      {u"10", u"9", ColumnKind::kText, -1},              // text is not a number
  };
  for (const auto& c : cases) {
    const int order = CompareCells(c.a, c.b, c.kind);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << std::string(c.a.begin(), c.a.end());
    const int back = CompareCells(c.b, c.a, c.kind);
    EXPECT_EQ((back > 0) - (back < 0), -c.order) << "the other way round";
  }
}

TEST(RowOrderTest, SortsEachKindOfColumnBothWaysAndStably) {
  const CellTable table = Table();
  RowOrder order;
  order.Reset(table.Rows());
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  order.Sort(table, 0, true);
  // Alpha and ALPHA are equal and keep the table's order.
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{2, 1, 4, 0, 5, 7, 6, 3}));
  order.Sort(table, 0, false);
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{3, 6, 7, 5, 0, 1, 4, 2}));

  order.Sort(table, 2, true);
  // The two 12s keep the order of the sort before: row 7 (Éclair) before row 0 (beta).
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{4, 1, 6, 2, 5, 7, 0, 3}));

  // The two 00001000 rows keep the decimal order they had: 5 (7.5) before 0 (12).
  order.Sort(table, 1, true);
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{3, 6, 2, 5, 0, 4, 1, 7}));
  order.Sort(table, 1, false);
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{7, 1, 4, 5, 0, 6, 2, 3}));
  EXPECT_LE(order.MemoryBytes(), 8 * sizeof(uint32_t) + 64) << "row numbers, not cells";
}

// The sort orders by keys, a piece at a time; whatever the cells, its order is the one
// that CompareCells gives, and rows with equal cells keep the order they had. Cells drawn
// from pools that share long starts, so that the sort goes many pieces deep.
TEST(RowOrderTest, SortsAsTheCellsCompareWhateverTheCells) {
  const std::vector<std::vector<std::u16string>> pools = {
      {u"", u"0", u"00", u"1", u"9", u"10", u"0A", u"a", u"FF", u"ff0", u"123456789ABCDEF0",
       u"123456789ABCDEF01", u"Error", u"序号"},
      {u"", u"0", u"-0", u"0.0", u"7", u"7.5", u"7.50", u"7.55", u"-7.5", u"-7.55", u"-12", u"12",
       u"123456789.123456789", u"-123456789.12345678", u"n/a"},
      {u"", u"a", u"A", u"ab", u"abc", u"Function0001", u"function0001", u"Function0002",
       u"FunctionLongNameThatGoesOn", u"FunctionLongNameThatGoesOnAndOn", u"区段", u"区段表", u"é",
       u"É", u"z"},
  };
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (size_t kind = 0; kind < pools.size(); ++kind) {
    CellTable table(2);
    for (int row = 0; row < 400; ++row) {
      const std::u16string& a = pools[kind][next() % pools[kind].size()];
      const std::u16string b = std::u16string(1, static_cast<char16_t>(u'a' + next() % 5));
      table.Row(std::array<CellView, 2>{a, b});
    }
    const ColumnKind expected[] = {ColumnKind::kHex, ColumnKind::kDecimal, ColumnKind::kText};
    ASSERT_EQ(KindOfColumn(table, 0), expected[kind]);
    for (bool ascending : {true, false}) {
      RowOrder order;
      order.Reset(table.Rows());
      order.Sort(table, 1, true);
      const std::vector<uint64_t> before = Shown(order);
      std::vector<uint64_t> place(before.size());
      for (size_t i = 0; i < before.size(); ++i) place[before[i]] = i;
      order.Sort(table, 0, ascending);
      const std::vector<uint64_t> after = Shown(order);
      for (size_t i = 1; i < after.size(); ++i) {
        const CellView x = table.Cell(after[i - 1], 0), y = table.Cell(after[i], 0);
        const int compared = CompareCells(x, y, expected[kind]);
        ASSERT_TRUE(ascending ? compared <= 0 : compared >= 0)
            << kind << " " << i << " " << std::string(x.begin(), x.end()) << " / "
            << std::string(y.begin(), y.end());
        if (compared == 0) {
          ASSERT_LT(place[after[i - 1]], place[after[i]]) << "stable, " << kind << " " << i;
        }
      }
    }
  }
}

// A table that grows as a scan finds its rows: what comes in takes its place in the sort
// and the filter, as if all of it had been there at the sort.
TEST(RowOrderTest, RowsThatComeLaterTakeTheirPlacesInTheSortAndTheFilter) {
  CellTable growing(3);
  RowOrder order;
  order.Reset(0);
  order.Sort(growing, 0, false);
  order.Filter(growing, 3, u"a");
  for (size_t first = 0; first < kRows.size(); first += 3) {
    for (size_t i = first; i < std::min(first + 3, kRows.size()); ++i) {
      const std::array<CellView, 3> cells = {kRows[i][0], kRows[i][1], kRows[i][2]};
      growing.Row(cells);
    }
    order.Grow(growing, 3);
  }
  const CellTable whole = Table();
  RowOrder at_once;
  at_once.Reset(whole.Rows());
  at_once.Sort(whole, 0, false);
  at_once.Filter(whole, 3, u"a");
  EXPECT_EQ(Shown(order), Shown(at_once));
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{7, 5, 0, 1, 4}))
      << "Éclair, gamma, beta, Alpha, ALPHA";
  order.Filter(growing, 3, u"");
  EXPECT_EQ(order.Shown(), kRows.size());
}

TEST(RowOrderTest, FiltersIgnoringCaseWithinTheSort) {
  const CellTable table = Table();
  RowOrder order;
  order.Reset(table.Rows());
  order.Filter(table, 3, u"alp");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{1, 4}));
  EXPECT_EQ(order.Total(), 8u);

  // Any cell of the row: "1000" is in two addresses and in "100".
  order.Filter(table, 3, u"100");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{0, 3, 5}));
  order.Filter(table, 3, u"1000");  // typing on narrows
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{0, 5}));
  order.Filter(table, 3, u"10");  // and taking characters back widens again
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{0, 2, 3, 5, 6}));

  order.Sort(table, 2, false);
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{3, 0, 5, 2, 6})) << "the sort keeps the filter";
  EXPECT_EQ(order.IndexOf(5), 2u);
  EXPECT_EQ(order.IndexOf(1), order.Shown()) << "filtered out";

  order.Filter(table, 3, u"区段");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{3, 6}));
  order.Filter(table, 3, u"ÉCL");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{7}));
  order.Filter(table, 1, u"ÉCL");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{7})) << "the columns searched";
  order.Filter(table, 3, u"nothing");
  EXPECT_EQ(order.Shown(), 0u);

  order.Filter(table, 3, u"");
  EXPECT_EQ(Shown(order), (std::vector<uint64_t>{3, 0, 7, 5, 2, 6, 1, 4})) << "the sort alone";
}

}  // namespace
}  // namespace orv
