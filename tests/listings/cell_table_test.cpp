#include "listings/cell_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace orv {
namespace {

TEST(CellTableTest, KeepsEveryCellOfEveryRow) {
  CellTable table(3);
  EXPECT_TRUE(table.Row(std::array<CellView, 3>{u"a", u"", u"ccc"}));
  EXPECT_TRUE(table.Row(std::array<CellView, 2>{u"d", u"ee"}));  // a short row
  EXPECT_TRUE(table.Row(std::array<CellView, 4>{u"f", u"g", u"h", u"dropped"}));
  ASSERT_EQ(table.Rows(), 3u);
  const char16_t* const expected[3][3] = {
      {u"a", u"", u"ccc"}, {u"d", u"ee", u""}, {u"f", u"g", u"h"}};
  for (uint64_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) {
      EXPECT_EQ(table.Cell(row, column), expected[row][column]) << row << " " << column;
    }
  }
  EXPECT_EQ(table.Cell(3, 0), u"") << "past the last row";
  EXPECT_EQ(table.Cell(0, 3), u"") << "past the last column";
  EXPECT_EQ(table.CellCount(0), 3u);
  EXPECT_EQ(table.CellCount(1), 2u) << "the cells given";
  EXPECT_EQ(table.CellCount(2), 3u) << "up to the columns";
  EXPECT_EQ(table.CellCount(3), 0u);
  EXPECT_FALSE(table.Cut());
}

// Rows go on across the table's blocks of text, and a row longer than a block has one
// of its own; every cell reads back as it was given.
TEST(CellTableTest, KeepsCellsAcrossBlocksOfText) {
  CellTable table(2);
  const std::u16string wide(100000, u'w');
  for (int i = 0; i < 10000; ++i) {
    const std::u16string a = u"row" + std::u16string(static_cast<size_t>(i % 37), u'a');
    const std::u16string b = i == 5000 ? wide : u"b";
    ASSERT_TRUE(table.Row(std::array<CellView, 2>{a, b}));
  }
  for (uint64_t i = 0; i < 10000; ++i) {
    ASSERT_EQ(table.Cell(i, 0), u"row" + std::u16string(i % 37, u'a')) << i;
    ASSERT_EQ(table.Cell(i, 1), i == 5000 ? CellView(wide) : CellView(u"b")) << i;
  }
}

// Past either limit the table takes no row and says it was cut; a row that fits exactly
// is taken.
TEST(CellTableTest, StopsAtItsRowAndTextLimits) {
  const struct {
    uint64_t rows, text;
    size_t taken;
  } cases[] = {{2, 100, 2}, {10, 9, 3}, {10, 8, 2}, {0, 100, 0}};
  for (const auto& c : cases) {
    CellTable table(2, c.rows, c.text);
    size_t taken = 0;
    for (int i = 0; i < 5 && table.Row(std::array<CellView, 2>{u"ab", u"c"}); ++i) ++taken;
    EXPECT_EQ(taken, c.taken) << c.rows << " " << c.text;
    EXPECT_EQ(table.Rows(), c.taken);
    EXPECT_TRUE(table.Cut());
  }
}

}  // namespace
}  // namespace orv
