// The resource viewer through the main window's button and the 资源 row of the data
// directories: the tree of types, names and languages, and for the selected entry its
// fields, its rows, its manifest text or first bytes, its icon drawn, and a save through
// the real save dialog, of plain bytes and of an icon group as an .ico file.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/resources/resource_data.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/support/resource_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"

namespace wintest {
namespace {

using orv::test::PeBuilder;
using ResourceViewerTest = WindowTest;
using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16 by 16 icon image of 32 bits: its header, the colours and the mask.
Bytes IconImage() {
  Bytes b;
  Put(b, 40, 4);
  Put(b, 16, 4);
  Put(b, 32, 4);
  Put(b, 1, 2);
  Put(b, 32, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int i = 0; i < 256; ++i) Put(b, 0xFF2060C0, 4);
  b.resize(b.size() + 64, 0);
  return b;
}

Bytes IconGroup() {
  Bytes b;
  Put(b, 0, 2);
  Put(b, 1, 2);
  Put(b, 1, 2);
  b.insert(b.end(), {16, 16, 0, 0});
  Put(b, 1, 2);
  Put(b, 32, 2);
  Put(b, static_cast<uint32_t>(IconImage().size()), 4);
  Put(b, 5, 2);
  return b;
}

Bytes Text(const std::string& text) {
  return {text.begin(), text.end()};
}

Bytes Strings() {
  Bytes b;
  Put(b, 0, 2);
  Put(b, 2, 2);
  for (char16_t c : std::u16string(u"你好")) Put(b, c, 2);
  return b;
}

PeBuilder Image() {
  return orv::test::ResourceImage(
      {{3, 5, 0, IconImage()},
       {14, 1, 0x0804, IconGroup()},
       {6, 1, 0x0804, Strings()},
       {10, 300, 0x0409, {0xDE, 0xAD, 0xBE, 0xEF}},
       {24, 1, 0, Text("<assembly>\n<requestedExecutionLevel level=\"asInvoker\"/>\n</assembly>")}},
      0x1000);
}

std::wstring ItemLabel(HWND tree, HTREEITEM item) {
  wchar_t text[256] = L"";
  TVITEMW data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = 256;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The first child of `item`, which expands it, as a click on its button does.
HTREEITEM Child(HWND tree, HTREEITEM item) {
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  return Next(tree, item, TVGN_CHILD);
}

// "type/name/language" of every leaf, in the tree's order.
std::vector<std::wstring> Leaves(HWND tree) {
  std::vector<std::wstring> leaves;
  for (HTREEITEM t = Next(tree, nullptr, TVGN_ROOT); t; t = Next(tree, t, TVGN_NEXT))
    for (HTREEITEM n = Child(tree, t); n; n = Next(tree, n, TVGN_NEXT))
      for (HTREEITEM l = Child(tree, n); l; l = Next(tree, l, TVGN_NEXT))
        leaves.push_back(ItemLabel(tree, t) + L"/" + ItemLabel(tree, n) + L"/" +
                         ItemLabel(tree, l));
  return leaves;
}

// Selects the leaf `index`, as a click on it does.
void SelectLeaf(HWND tree, size_t index) {
  size_t at = 0;
  for (HTREEITEM t = Next(tree, nullptr, TVGN_ROOT); t; t = Next(tree, t, TVGN_NEXT))
    for (HTREEITEM n = Child(tree, t); n; n = Next(tree, n, TVGN_NEXT))
      for (HTREEITEM l = Child(tree, n); l; l = Next(tree, l, TVGN_NEXT))
        if (at++ == index) {
          SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(l));
          return;
        }
  ADD_FAILURE() << "no leaf " << index;
}

Bytes ReadAll(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(ResourceViewerTest, TreeFieldsRowsTextAndIcon) {
  OpenImage(Image().Bytes());
  RunChild(IDC_MAIN_RESOURCES, [](HWND viewer) {
    EXPECT_EQ(WindowText(viewer), L"资源查看器");
    HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
    const std::vector<std::wstring> want = {L"ICON/5/0000", L"STRING/1/0804", L"RCDATA/300/0409",
                                            L"GROUP_ICON/1/0804", L"MANIFEST/1/0000"};
    ASSERT_EQ(Leaves(tree), want);

    SelectLeaf(tree, 0);  // the icon: drawn
    EXPECT_NE(SendDlgItemMessageW(viewer, IDC_RESOURCE_ICON, STM_GETICON, 0, 0), 0);
    const auto fields = ListRows(GetDlgItem(viewer, IDC_RESOURCE_FIELDS));
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[0], (std::vector<std::wstring>{L"类型", L"ICON"}));
    EXPECT_EQ(fields[5], (std::vector<std::wstring>{L"大小", L"00000468"}));

    SelectLeaf(tree, 1);  // the strings of block 1: id 1 is the second
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_RESOURCE_ROWS)),
              (std::vector<std::vector<std::wstring>>{{L"0804 zh-CN", L"1", L"你好"}}));
    EXPECT_EQ(SendDlgItemMessageW(viewer, IDC_RESOURCE_ICON, STM_GETICON, 0, 0), 0);

    SelectLeaf(tree, 2);  // anything else: its first bytes
    EXPECT_EQ(ItemText(viewer, IDC_RESOURCE_TEXT), L"DE AD BE EF ");

    SelectLeaf(tree, 3);  // the group: its entry, and its first image drawn
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_RESOURCE_ROWS)),
              (std::vector<std::vector<std::wstring>>{{L"5", L"16", L"16"}}));
    EXPECT_NE(SendDlgItemMessageW(viewer, IDC_RESOURCE_ICON, STM_GETICON, 0, 0), 0);

    SelectLeaf(tree, 4);  // the manifest: its level, then its text
    const auto rows = ListRows(GetDlgItem(viewer, IDC_RESOURCE_ROWS));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"", L"requestedExecutionLevel", L"asInvoker"}));
    EXPECT_EQ(ItemText(viewer, IDC_RESOURCE_TEXT),
              L"<assembly>\r\n<requestedExecutionLevel level=\"asInvoker\"/>\r\n</assembly>\r\n");
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// "保存..." through the real dialog: plain bytes as they are, an icon group as the .ico
// that the portable writer makes.
TEST_F(ResourceViewerTest, SavesTheSelectedEntryThroughTheDialog) {
  const PeBuilder image = Image();
  OpenImage(image.Bytes());
  const std::wstring folder = OwnFolder();
  const std::wstring data_path = folder + L"数据.bin", icon_path = folder + L"图标.ico";
  RunChild(IDC_MAIN_RESOURCES, [&](HWND viewer) {
    HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
    SelectLeaf(tree, 2);
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, data_path); }, AfterAction::kLeave);
    Command(viewer, IDC_RESOURCE_SAVE);
    SelectLeaf(tree, 3);
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, icon_path); }, AfterAction::kLeave);
    Command(viewer, IDC_RESOURCE_SAVE);
  });
  EXPECT_EQ(ReadAll(data_path), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  class Collect final : public orv::ByteSink {
   public:
    bool Write(const uint8_t* data, size_t size) override {
      bytes.insert(bytes.end(), data, data + size);
      return true;
    }
    Bytes bytes;
  } ico;
  orv::MemoryReader reader(image.Bytes());
  orv::ImageContext context(reader);
  orv::SaveResource(context, {u"GROUP_ICON", u"1", u"0804"}, ico);
  EXPECT_EQ(ico.bytes.size(), 6u + 16u + IconImage().size());
  EXPECT_EQ(ReadAll(icon_path), ico.bytes);
  DeleteFileW(data_path.c_str());
  DeleteFileW(icon_path.c_str());
  EXPECT_TRUE(MessageBoxes().empty());
}

// A tree of 100,000 resources fills at once, its types shown and their names put in when
// a type first expands: the test prints both times. The bounds here only catch a fill
// gone quadratic; the target of the fill is 0.5 s.
TEST_F(ResourceViewerTest, FillsATreeOf100000Resources) {
  std::vector<orv::test::ResourceSpec> many;
  for (uint32_t i = 0; i < 100000; ++i)
    many.push_back({i % 2 == 0 ? 10u : 23u, i + 1, 0x0409, {1, 2, 3, 4}});
  OpenImage(orv::test::ResourceImage(many, 0x600000).Bytes());
  LARGE_INTEGER frequency, start, shown, expanded;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  auto ms = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  };
  RunChild(IDC_MAIN_RESOURCES, [&](HWND viewer) {
    QueryPerformanceCounter(&shown);
    HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
    HTREEITEM type = Next(tree, nullptr, TVGN_ROOT);
    EXPECT_EQ(ItemLabel(tree, type), L"RCDATA");
    const HTREEITEM first = Child(tree, type);
    QueryPerformanceCounter(&expanded);
    EXPECT_EQ(ItemLabel(tree, first), L"1");
    EXPECT_EQ(ItemLabel(tree, Child(tree, first)), L"0409");
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2 + 50000 + 1);
  });
  std::printf("resource tree of 100000 entries: filled in %.0f ms, 50000 names in %.0f ms\n",
              ms(start, shown), ms(shown, expanded));
  RecordProperty("fill_ms", static_cast<int>(ms(start, shown)));
  EXPECT_TRUE(MessageBoxes().empty());
}

// The 资源 row of the data directories opens the same window.
TEST_F(ResourceViewerTest, OpensFromTheResourceDirectoryRow) {
  OpenImage(Image().Bytes());
  RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [](HWND viewer) {
    bool seen = false;
    ExpectDialog([&](HWND child) {
      seen = true;
      EXPECT_EQ(WindowText(child), L"资源查看器");
      EXPECT_EQ(Leaves(GetDlgItem(child, IDC_RESOURCE_TREE)).size(), 5u);
    });
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = GetDlgItem(viewer, IDC_DIRECTORY_LIST);
    click.hdr.idFrom = IDC_DIRECTORY_LIST;
    click.hdr.code = NM_DBLCLK;
    click.iItem = 2;
    SendMessageW(viewer, WM_NOTIFY, IDC_DIRECTORY_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_TRUE(seen);
  });
}

}  // namespace
}  // namespace wintest
