// The resource viewer through the main window's button and the 资源 row of the data
// directories: the tree of types, names and languages, and for the selected entry its
// fields, its rows, its manifest text or first bytes, its icon drawn, and a save through
// the real save dialog, of plain bytes and of an icon group as an .ico file.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "listings/cell_table.h"
#include "listings/resources/resource_data.h"
#include "listings/resources/resource_listing.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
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

// An icon image of 32 bits: its header, the colours and the mask.
Bytes IconImage(uint32_t width = 16, uint32_t height = 16) {
  Bytes b;
  Put(b, 40, 4);
  Put(b, width, 4);
  Put(b, 2 * height, 4);
  Put(b, 1, 2);
  Put(b, 32, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (uint32_t i = 0; i < width * height; ++i) Put(b, 0xFF2060C0, 4);
  b.resize(b.size() + (width + 31) / 32 * 4 * height, 0);
  return b;
}

// A group of icons, each `id` with the size its image has.
Bytes IconGroup(const std::vector<std::pair<uint16_t, Bytes>>& members) {
  Bytes b;
  Put(b, 0, 2);
  Put(b, 1, 2);
  Put(b, static_cast<uint32_t>(members.size()), 2);
  for (const auto& [id, image] : members) {
    const uint32_t width = orv::LoadU32(&image[4]), height = orv::LoadU32(&image[8]) / 2;
    b.insert(b.end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(height), 0, 0});
    Put(b, 1, 2);
    Put(b, 32, 2);
    Put(b, static_cast<uint32_t>(image.size()), 4);
    Put(b, id, 2);
  }
  return b;
}

Bytes Text(const std::string& text) {
  return {text.begin(), text.end()};
}

// The tests' version record with a copyright wider than a column grows.
const std::u16string kLongCopyright =
    u"Copyright © 2001-2027 The Orvaldin developers and many others; all rights reserved, "
    u"whatever the text of the licence that ships beside this program says of it";

orv::test::Block LongVersion() {
  orv::test::Block root = orv::test::VersionInformation();
  root.children[1].children[1].children.push_back(
      orv::test::String(u"LegalCopyright", kLongCopyright));
  return root;
}

const std::vector<orv::test::ResourceSpec> kResources = {
    {3, 5, 0, IconImage()},
    {3, 7, 0, IconImage(200, 100)},
    {3, 9, 0x0804, IconImage()},
    {6, 1, 0x0804, orv::test::StringBlockData({u"", u"你好"})},
    {10, 300, 0x0409, {0xDE, 0xAD, 0xBE, 0xEF}},
    {14, 1, 0x0804, IconGroup({{7, IconImage(200, 100)}, {5, IconImage()}})},
    {14, 2, 0x0804, IconGroup({{9, IconImage()}})},
    {16, 1, 0x0409, orv::test::Encode(LongVersion())},
    {24, 1, 0, Text("<assembly>\n<requestedExecutionLevel level=\"asInvoker\"/>\n</assembly>")},
};

// ICON 9 claims more bytes than the file holds: its group cannot be saved.
PeBuilder Image() {
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x30000, 0x2000, 0x30000, 0x400);
  pe.Resize(0x400 + 0x30000);
  const orv::test::ResourceLayout layout = orv::test::LayoutResources(pe, 0, 0, kResources);
  pe.PutU32(layout.data_entries[2] + 4, 0x7FFFFFFF);
  return pe;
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

void Select(HWND tree, HTREEITEM item) {
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// Selects the leaf "type/name/language", as a click on it does.
void SelectLeaf(HWND tree, const std::wstring& path) {
  for (HTREEITEM t = Next(tree, nullptr, TVGN_ROOT); t; t = Next(tree, t, TVGN_NEXT))
    for (HTREEITEM n = Child(tree, t); n; n = Next(tree, n, TVGN_NEXT))
      for (HTREEITEM l = Child(tree, n); l; l = Next(tree, l, TVGN_NEXT))
        if (ItemLabel(tree, t) + L"/" + ItemLabel(tree, n) + L"/" + ItemLabel(tree, l) == path) {
          Select(tree, l);
          return;
        }
  ADD_FAILURE() << "no leaf " << Narrow(path);
}

Bytes ReadAll(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::wstring> Headers(HWND list) {
  std::vector<std::wstring> headers;
  for (const Column& column : ListColumns(list)) headers.push_back(column.header);
  return headers;
}

// The size of the icon that the viewer draws, as its bitmaps have it.
SIZE DrawnIcon(HWND viewer) {
  const auto icon =
      reinterpret_cast<HICON>(SendDlgItemMessageW(viewer, IDC_RESOURCE_ICON, STM_GETICON, 0, 0));
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  const SIZE size{bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return size;
}

std::wstring Wide(const std::u16string& text) {
  return {text.begin(), text.end()};
}

// The tree names every entry as the dump's resource table does, and each kind of entry
// shows its rows under its own headings, its text or bytes, and its image scaled into
// the box with its size beside it. 保存... is enabled only while an entry is selected.
TEST_F(ResourceViewerTest, TreeFieldsRowsHeadingsAndIcon) {
  const PeBuilder image = Image();
  const std::wstring path = OpenImage(image.Bytes());
  orv::MemoryReader reader(image.Bytes());
  orv::ImageContext context(reader);
  orv::test::RecordingSink table;
  orv::ListResources(context, table);
  std::vector<std::wstring> names;
  for (const auto& row : table.rows) names.push_back(Wide(row[0] + u"/" + row[1] + u"/" + row[2]));
  RunChild(IDC_MAIN_RESOURCES, [&](HWND viewer) {
    EXPECT_EQ(WindowText(viewer), TitleOf(L"资源查看器", path));
    HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
    HWND save = GetDlgItem(viewer, IDC_RESOURCE_SAVE);
    HWND fields = GetDlgItem(viewer, IDC_RESOURCE_FIELDS);
    HWND rows = GetDlgItem(viewer, IDC_RESOURCE_ROWS);
    EXPECT_FALSE(IsWindowEnabled(save));
    ASSERT_EQ(Leaves(tree), names);
    EXPECT_EQ(names[3], L"STRING/1/0804 zh-CN");
    // Every field shows at the opening size.
    EXPECT_GE(SendMessageW(fields, LVM_GETCOUNTPERPAGE, 0, 0), 8);
    RECT box{};
    GetClientRect(GetDlgItem(viewer, IDC_RESOURCE_ICON), &box);

    using Texts = std::vector<std::wstring>;
    const Texts items = {L"项目", L"值"};
    const Texts members = {L"宽度", L"高度", L"颜色数", L"位面", L"位数", L"字节数", L"ID"};
    const struct {
      const wchar_t* path;
      Texts headers;
      std::vector<Texts> rows;  // empty: not compared
      const wchar_t* size;      // the image's size beside it; null: no image
    } cases[] = {
        {L"ICON/5/0000 neutral",
         items,
         {{L"宽度", L"16"}, {L"高度", L"16"}, {L"位数", L"32"}, {L"格式", L"BMP"}},
         L"16 × 16"},
        {L"STRING/1/0804 zh-CN", {L"ID", L"字符串"}, {{L"1", L"你好"}}, nullptr},
        {L"RCDATA/300/0409 en-US", items, {}, nullptr},
        {L"GROUP_ICON/1/0804 zh-CN",
         members,
         {{L"200", L"100", L"0", L"1", L"32", L"00014398", L"7"},
          {L"16", L"16", L"0", L"1", L"32", L"00000468", L"5"}},
         L"200 × 100"},
        {L"VERSION/1/0409 en-US", {L"块", L"键", L"值"}, {}, nullptr},
        {L"MANIFEST/1/0000 neutral",
         {L"键", L"值"},
         {{L"encoding", L"UTF-8"}, {L"requestedExecutionLevel", L"asInvoker"}, {L"uiAccess", L""}},
         nullptr},
    };
    for (const auto& c : cases) {
      SelectLeaf(tree, c.path);
      SCOPED_TRACE(Narrow(c.path));
      EXPECT_TRUE(IsWindowEnabled(save));
      EXPECT_EQ(Headers(rows), c.headers);
      if (!c.rows.empty()) {
        EXPECT_EQ(ListRows(rows), c.rows);
      }
      const auto shown = ListRows(fields);
      EXPECT_TRUE(CellsReadableWhole(fields));
      EXPECT_TRUE(CellsReadableWhole(rows));
      ASSERT_EQ(shown.size(), 8u);
      const std::wstring leaf = c.path;
      EXPECT_EQ(shown[2], (Texts{L"语言", leaf.substr(leaf.rfind(L'/') + 1)}));
      EXPECT_EQ(ItemText(viewer, IDC_RESOURCE_IMAGE_SIZE), c.size ? c.size : L"");
      const SIZE drawn = DrawnIcon(viewer);
      if (c.size == nullptr) {
        EXPECT_EQ(drawn.cx, 0);
        continue;
      }
      // Within the box, its proportions kept; an image that fits is not enlarged.
      EXPECT_LE(drawn.cx, box.right);
      EXPECT_LE(drawn.cy, box.bottom);
      if (std::wstring(c.size) == L"16 × 16") {
        EXPECT_EQ(drawn.cx, 16);
        EXPECT_EQ(drawn.cy, 16);
      } else {
        EXPECT_EQ(drawn.cx, box.right);
        EXPECT_LE(std::abs(2 * drawn.cy - drawn.cx), 2) << drawn.cx << "x" << drawn.cy;
      }
    }
    EXPECT_EQ(ItemText(viewer, IDC_RESOURCE_TEXT),
              L"<assembly>\r\n<requestedExecutionLevel level=\"asInvoker\"/>\r\n</assembly>\r\n");
    SelectLeaf(tree, L"RCDATA/300/0409 en-US");
    EXPECT_EQ(ItemText(viewer, IDC_RESOURCE_TEXT), L"DE AD BE EF ");
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_RESOURCE_ROWS)).size(), 0u);
    // Its data in the hex view, at the offset and size of its fields: from 十六进制, from a
    // double-click on a field and from Enter on one.
    const std::wstring offset = ListCell(fields, 4, 1);
    const orv::ByteTarget data{std::stoull(offset, nullptr, 16), 4, u"资源 RCDATA/300/0409"};
    for (int way = 0; way < 3; ++way) {
      ExpectHexViewAt(data);
      if (way == 0) Command(viewer, IDC_RESOURCE_HEX_VIEW);
      if (way == 1) DoubleClickListRow(viewer, IDC_RESOURCE_FIELDS, 5);
      if (way == 2) {
        FocusListRow(fields, 4);
        PressInDialog(viewer, fields, VK_RETURN);
      }
    }
    const auto version = [&] {
      SelectLeaf(tree, L"VERSION/1/0409 en-US");
      return ListRows(rows);
    }();
    ASSERT_EQ(version.size(), 14u);
    EXPECT_EQ(version[0], (Texts{L"VS_FIXEDFILEINFO", L"FileVersion", L"2.1.4.3"}));
    const std::wstring copyright(kLongCopyright.begin(), kLongCopyright.end());
    EXPECT_EQ(version.back(), (Texts{L"StringFileInfo 040904E4", L"LegalCopyright", copyright}));
    EXPECT_TRUE(CellsReadableWhole(rows));
    // A type or a name has nothing to save, and shows no entry.
    const HTREEITEM type = Next(tree, nullptr, TVGN_ROOT);
    Select(tree, type);
    EXPECT_FALSE(IsWindowEnabled(save));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, IDC_RESOURCE_HEX_VIEW)));
    EXPECT_EQ(ListRowCount(fields), 0);
    SelectLeaf(tree, L"ICON/5/0000 neutral");
    Select(tree, Next(tree, type, TVGN_CHILD));
    EXPECT_FALSE(IsWindowEnabled(save));
    EXPECT_EQ(DrawnIcon(viewer).cx, 0);
    // Sized, the tree grows down, the rows share the height with the text, the fields keep
    // theirs.
    ExpectSizedBy(viewer, {{IDC_RESOURCE_TREE, 0, 1}, {IDC_RESOURCE_ROWS, 1, 0.5f}},
                  IDC_RESOURCE_FIELDS);
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// "保存..." through the real dialog: plain bytes as they are, an icon group as the .ico
// that the portable writer makes; a group whose image the file does not hold is refused
// with its reason before any name is asked for, and nothing is written.
TEST_F(ResourceViewerTest, SavesTheSelectedEntryThroughTheDialog) {
  const PeBuilder image = Image();
  OpenImage(image.Bytes());
  const std::wstring folder = OwnFolder();
  const std::wstring data_path = folder + L"数据.bin", icon_path = folder + L"图标.ico";
  RunChild(IDC_MAIN_RESOURCES, [&](HWND viewer) {
    HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
    SelectLeaf(tree, L"RCDATA/300/0409 en-US");
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, data_path); }, AfterAction::kLeave);
    Command(viewer, IDC_RESOURCE_SAVE);
    SelectLeaf(tree, L"GROUP_ICON/1/0804 zh-CN");
    ExpectDialog([&](HWND dialog) { ChoosePath(dialog, icon_path); }, AfterAction::kLeave);
    Command(viewer, IDC_RESOURCE_SAVE);
    SelectLeaf(tree, L"GROUP_ICON/2/0804 zh-CN");
    ClearMessageBoxes();
    Command(viewer, IDC_RESOURCE_SAVE);
  });
  EXPECT_EQ(UnexpectedDialogs(), 0);
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"图像 ICON/9/0804 的数据超出文件末尾，未保存");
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
  EXPECT_EQ(ico.bytes.size(), 6u + 32u + IconImage(200, 100).size() + IconImage().size());
  EXPECT_EQ(ReadAll(icon_path), ico.bytes);
  // Nothing is left beside them, under a temporary name or the refused group's.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"图标.ico", L"数据.bin"}));
  DeleteFileW(data_path.c_str());
  DeleteFileW(icon_path.c_str());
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
    EXPECT_EQ(ItemLabel(tree, Child(tree, first)), L"0409 en-US");
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2 + 50000 + 1);
  });
  std::printf("resource tree of 100000 entries: filled in %.0f ms, 50000 names in %.0f ms\n",
              ms(start, shown), ms(shown, expanded));
  RecordProperty("fill_ms", static_cast<int>(ms(start, shown)));
  EXPECT_TRUE(MessageBoxes().empty());
}

// The hostile trees: 65,535 entries of one directory that name one name of 65,535
// characters, the file of 656 KB on which the program once climbed to 3.9 GB and ran out
// of memory; the same entries in 256 directories of 256; and 1,048,320 GROUP_ICON entries
// over one group of 917,496 bytes (a click once read it for each). Each opens, and but
// for the first (whose 65,535 children the tree control under Wine takes seconds to
// insert, as any tree of them) a type expands and its first entry shows at a click; the
// program's memory stays within 200 MB; the times are printed.
TEST_F(ResourceViewerTest, HostileTreesOpenAndShowAnEntry) {
  const struct {
    const char* what;
    uint32_t type, types, names, name_length, data_size;
    const wchar_t* first_type;
    bool expands;
  } cases[] = {
      {"one shared name", 10, 1, 65535, 65535, 4, L"RCDATA", false},
      {"one shared name in 256 types", 10, 256, 256, 65535, 4, L"RCDATA", true},
      {"one shared group", 14, 4095, 256, 0, 6 + 14 * 65535, L"GROUP_ICON", true},
  };
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orv::test::SharedTreeSpec spec;
    spec.type = c.type;
    spec.types = c.types;
    spec.names = c.names;
    spec.shared_name_length = c.name_length;
    spec.data_size = c.data_size;
    OpenImage(orv::test::SharedResourceImage(spec).Bytes());
    ClearMessageBoxes();
    LARGE_INTEGER start, shown, clicked;
    QueryPerformanceCounter(&start);
    RunChild(IDC_MAIN_RESOURCES, [&](HWND viewer) {
      QueryPerformanceCounter(&shown);
      HWND tree = GetDlgItem(viewer, IDC_RESOURCE_TREE);
      const HTREEITEM type = Next(tree, nullptr, TVGN_ROOT);
      EXPECT_EQ(ItemLabel(tree, type), c.first_type);
      clicked = shown;
      if (!c.expands) {
        EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
        return;
      }
      const HTREEITEM leaf = Child(tree, type);
      Select(tree, leaf);
      QueryPerformanceCounter(&clicked);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(viewer, IDC_RESOURCE_SAVE)));
      const auto fields = ListRows(GetDlgItem(viewer, IDC_RESOURCE_FIELDS));
      ASSERT_EQ(fields.size(), 8u);
      const std::wstring& name = fields[1][1];
      EXPECT_EQ(name, c.name_length > 0 ? std::wstring(name.size(), L'名') : L"1");
      EXPECT_GE(name.size(), c.name_length > 0 ? 255u : 1u);
      // The tree holds no name: it reads as much as it shows.
      EXPECT_EQ(ItemLabel(tree, leaf).size(), c.name_length > 0 ? 255u : 1u);
    });
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const double peak =
        static_cast<double>(std::max(memory.PeakWorkingSetSize, memory.PeakPagefileUsage)) /
        (1 << 20);
    auto ms = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
      return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
             static_cast<double>(frequency.QuadPart);
    };
    std::printf("%s, %u entries: opened in %.0f ms, an entry shown in %.0f ms, peak %.0f MB\n",
                c.what, c.types * c.names, ms(start, shown), ms(shown, clicked), peak);
    EXPECT_LT(peak, 200.0);
    // Only the tree past the window's bound says anything.
    if (uint64_t{c.types} * c.names > orv::kMaxWindowRows) {
      ASSERT_EQ(MessageBoxes().size(), 1u);
      EXPECT_EQ(MessageBoxes()[0].text, L"表项过多，只列出前 1000000 项");
    } else {
      EXPECT_TRUE(MessageBoxes().empty());
    }
  }
}

// The 资源 row of the data directories opens the same window.
TEST_F(ResourceViewerTest, OpensFromTheResourceDirectoryRow) {
  const std::wstring path = OpenImage(Image().Bytes());
  RunChild(IDC_MAIN_DETAIL_SUBSYSTEM, [&](HWND viewer) {
    bool seen = false;
    ExpectDialog([&](HWND child) {
      seen = true;
      EXPECT_EQ(WindowText(child), TitleOf(L"资源查看器", path));
      EXPECT_EQ(Leaves(GetDlgItem(child, IDC_RESOURCE_TREE)).size(), kResources.size());
    });
    DoubleClickListRow(viewer, IDC_DIRECTORY_LIST, 2);
    EXPECT_TRUE(seen);
  });
}

}  // namespace
}  // namespace wintest
