#include "listings/table_save.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

// Two columns and a cell kept past them, as the export rows keep a forwarder's target;
// cells that each format has to quote or escape.
CellTable Table() {
  CellTable table(3);
  table.Row(std::array<CellView, 2>{u"a,b", u"say \"hi\""});
  table.Row(std::array<CellView, 3>{u"line\r\nbreak", u"tab\there", u"target"});
  table.Row(std::array<CellView, 2>{u"区段", u""});
  return table;
}

const std::vector<std::u16string> kHeaders = {u"名称", u"值"};

std::string Saved(SaveFormat format, const CellTable& table, const RowOrder& order) {
  std::ostringstream out;
  SaveRows(format, table, order, {&kHeaders, 3}, out);
  return out.str();
}

// The rows shown, in the order shown: sorted by name descending, then only those with
// an "a".
TEST(TableSaveTest, WritesTheShownRowsInEachFormat) {
  const CellTable table = Table();
  RowOrder order;
  order.Reset(table.Rows());
  order.Sort(table, 0, false);
  order.Filter(table, 2, u"A");
  ASSERT_EQ(order.Shown(), 2u);

  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(Saved(SaveFormat::kTsv, table, order), bom +
                                                       "\xE5\x90\x8D\xE7\xA7\xB0\t\xE5\x80\xBC\r\n"
                                                       "line  break\ttab here\r\n"
                                                       "a,b\tsay \"hi\"\r\n");
  EXPECT_EQ(Saved(SaveFormat::kCsv, table, order), bom +
                                                       "\xE5\x90\x8D\xE7\xA7\xB0,\xE5\x80\xBC\r\n"
                                                       "\"line\r\nbreak\",tab\there\r\n"
                                                       "\"a,b\",\"say \"\"hi\"\"\"\r\n");
  EXPECT_EQ(
      Saved(SaveFormat::kJson, table, order),
      "[[\"line\\r\\nbreak\",\"tab\\there\",\"target\"],[\"a,b\",\"say \\\"hi\\\"\",null]]\n");

  order.Filter(table, 2, u"");
  EXPECT_EQ(Saved(SaveFormat::kJson, table, order),
            "[[\"\xE5\x8C\xBA\xE6\xAE\xB5\",\"\",null],"
            "[\"line\\r\\nbreak\",\"tab\\there\",\"target\"],[\"a,b\",\"say \\\"hi\\\"\",null]]\n");

  RowOrder none;
  none.Reset(0);
  EXPECT_EQ(Saved(SaveFormat::kJson, CellTable(3), none), "[]\n");
  EXPECT_EQ(Saved(SaveFormat::kCsv, CellTable(3), none),
            bom + "\xE5\x90\x8D\xE7\xA7\xB0,\xE5\x80\xBC\r\n")
      << "the headers alone";
}

}  // namespace
}  // namespace orv
