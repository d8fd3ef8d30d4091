#include "viewers/resource_viewer.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <string>
#include <vector>

#include "image/messages.h"
#include "image/text.h"
#include "listings/cell_table.h"
#include "listings/format_notice.h"
#include "listings/resources/icon_group_listing.h"
#include "listings/resources/manifest_listing.h"
#include "listings/resources/resource_data.h"
#include "listings/resources/resource_tree.h"
#include "listings/resources/string_table_listing.h"
#include "listings/resources/version_listing.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

constexpr std::array<orv::ColumnSpec, 2> kFieldColumns = {{{u"字段", 70}, {u"值", 160}}};
constexpr std::array<orv::ColumnSpec, 3> kRowColumns = {{{u"块", 130}, {u"键", 110}, {u"值", 260}}};
// The first bytes shown of an entry that has no other view, and the most of a group's
// .ico that is made to draw its first image.
constexpr size_t kShownBytes = 256;
constexpr size_t kMaxDrawnGroup = 16 * 1024 * 1024;

// One data entry of the tree: its keys' texts and its data entry.
struct Entry {
  std::u16string type, name, language, path;
  uint32_t type_id = 0;
  bool type_named = false;
  uint32_t name_id = 0;
  bool name_named = false;
  orv::ResourceEntry data;
};

std::vector<Entry> entries;
VirtualList field_list;
VirtualList row_list;
HICON shown_icon = nullptr;

// Keeps the walk's entries, up to the window's row bound.
class Collect final : public orv::ResourceVisitor {
 public:
  bool Entry(const orv::ResourceEntry& e) override {
    if (entries.size() >= orv::kMaxWindowRows) {
      full = true;
      return false;
    }
    ::Entry kept;
    kept.type = e.keys[0] ? orv::ResourceKeyText(*e.keys[0], 0) : u"";
    kept.name = e.keys[1] ? orv::ResourceKeyText(*e.keys[1], 1) : u"";
    if (e.keys[2]) kept.language = e.keys[2]->named ? e.keys[2]->name : orv::Hex4(e.keys[2]->id);
    kept.path = orv::ResourcePathText(e);
    if (e.keys[0]) {
      kept.type_id = e.keys[0]->id;
      kept.type_named = e.keys[0]->named;
    }
    if (e.keys[1]) {
      kept.name_id = e.keys[1]->id;
      kept.name_named = e.keys[1]->named;
    }
    kept.data = e;
    kept.data.keys = {};
    entries.push_back(std::move(kept));
    return true;
  }
  bool full = false;
};

// An inner node of the tree: the entries [first, last) of one type (level 0) or of one
// name of a type (level 1), whose children go in when it first expands.
struct Node {
  size_t first;
  size_t last;
  int level;
  bool filled;
};
std::vector<Node> nodes;

// Leaves carry their entry's index + 1, inner nodes minus their node's index + 1.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string& text, LPARAM param,
                 bool children) {
  std::wstring wide = ToWide(text);
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = wide.data();
  insert.item.lParam = param;
  insert.item.cChildren = children ? 1 : 0;
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

const std::u16string& KeyOf(const Entry& e, int level) {
  return level == 0 ? e.type : e.name;
}

// The children of `parent` over entries [first, last): at level 0 and 1 one inner node per
// run of equal keys, at level 2 one leaf per entry. A type's entries come together in
// the walk, and so do a name's.
void InsertChildren(HWND tree, HTREEITEM parent, size_t first, size_t last, int level) {
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  for (size_t i = first; i < last;) {
    if (level == 2) {
      const Entry& e = entries[i];
      Insert(tree, parent, e.language.empty() ? e.name : e.language, static_cast<LPARAM>(i + 1),
             false);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < last && KeyOf(entries[end], level) == KeyOf(entries[i], level)) ++end;
    nodes.push_back({i, end, level, false});
    Insert(tree, parent, KeyOf(entries[i], level), -static_cast<LPARAM>(nodes.size()), true);
    i = end;
  }
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
}

// The tree of the open image: the types at once, the names and languages of a node when
// it first expands, so that a tree of any size shows at once.
void FillTree(HWND window) {
  HWND tree = GetDlgItem(window, IDC_RESOURCE_TREE);
  entries.clear();
  nodes.clear();
  ImageSession session;
  Collect collect;
  const orv::ListingResult walk = orv::WalkResources(session.Image(), collect);
  InsertChildren(tree, TVI_ROOT, 0, entries.size(), 0);
  orv::ListingResult report = walk;
  report.rows = entries.size();
  report.stopped = collect.full;
  session.ReportListing(report);
}

void OnExpanding(const NMTREEVIEWW& change) {
  if (change.action != TVE_EXPAND || change.itemNew.lParam >= 0) return;
  const size_t index = static_cast<size_t>(-change.itemNew.lParam) - 1;
  if (index >= nodes.size() || nodes[index].filled) return;
  nodes[index].filled = true;
  const Node node = nodes[index];
  InsertChildren(change.hdr.hwndFrom, change.itemNew.hItem, node.first, node.last, node.level + 1);
}

// Keeps the rows of one entry: those whose cell `key` is `value`, as three columns.
class EntryRows final : public orv::RowSink {
 public:
  EntryRows(orv::CellTable& table, size_t key, std::u16string value, std::array<int, 3> columns)
      : table_(table), key_(key), value_(std::move(value)), columns_(columns) {}
  bool Row(const orv::CellView* cells, size_t count) override {
    if (key_ >= count || cells[key_] != value_) return true;
    std::array<orv::CellView, 3> out;
    for (size_t c = 0; c < 3; ++c)
      out[c] = columns_[c] >= 0 && static_cast<size_t>(columns_[c]) < count ? cells[columns_[c]]
                                                                            : orv::CellView();
    return table_.Row(out.data(), out.size());
  }

 private:
  orv::CellTable& table_;
  size_t key_;
  std::u16string value_;
  std::array<int, 3> columns_;
};

class Collected final : public orv::ByteSink {
 public:
  explicit Collected(size_t limit) : limit_(limit) {}
  bool Write(const uint8_t* data, size_t size) override {
    if (bytes.size() + size > limit_) return false;
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;

 private:
  size_t limit_;
};

class FileSink final : public orv::ByteSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool Write(const uint8_t* data, size_t size) override {
    DWORD written = 0;
    return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  }

 private:
  HANDLE file_;
};

orv::ResourceChoice ChoiceOf(const Entry& e) {
  return {e.type, e.name, e.language};
}

void ShowIcon(HWND window, const std::vector<uint8_t>& image, bool icon) {
  HICON drawn = nullptr;
  if (!image.empty()) {
    drawn =
        CreateIconFromResourceEx(const_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                 icon, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
  }
  SendDlgItemMessageW(window, IDC_RESOURCE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(drawn), 0);
  if (shown_icon) DestroyIcon(shown_icon);
  shown_icon = drawn;
}

// An icon or cursor resource's own bytes, or a group's first image out of its .ico.
std::vector<uint8_t> IconImage(ImageSession& session, const Entry& e, bool group) {
  Collected bytes(group ? kMaxDrawnGroup : e.data.size);
  orv::SaveResource(session.Image(), ChoiceOf(e), bytes);
  if (!group) return bytes.bytes;
  const std::vector<uint8_t>& ico = bytes.bytes;
  if (ico.size() < 22) return {};
  const uint32_t size = orv::LoadU32(&ico[14]), offset = orv::LoadU32(&ico[18]);
  if (offset > ico.size() || size > ico.size() - offset) return {};
  std::vector<uint8_t> image(ico.data() + offset, ico.data() + offset + size);
  // A cursor's image starts with its hotspot again, as CreateIconFromResourceEx reads it.
  if (ico[2] == 2) image.insert(image.begin(), ico.begin() + 10, ico.begin() + 14);
  return image;
}

std::u16string HexLines(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0 && i > 0) text += u"\r\n";
    text += orv::kUpperHexDigits[bytes[i] >> 4];
    text += orv::kUpperHexDigits[bytes[i] & 15];
    if (i % 16 != 15) text += u' ';
  }
  return text;
}

void ShowEntry(HWND window, const Entry& e) {
  ImageSession session;
  orv::ListingResult result;
  {
    ListFill fields(field_list);
    const std::u16string rva = orv::Hex8(e.data.data_rva),
                         offset = orv::Hex8(session.Map().RvaToOffset(e.data.data_rva).value),
                         size = orv::Hex8(e.data.size), code_page = orv::Decimal(e.data.code_page),
                         section = session.Map().DescribeLocation(e.data.data_rva);
    const std::array<std::pair<const char16_t*, const std::u16string*>, 8> rows = {{
        {u"类型", &e.type},
        {u"名称", &e.name},
        {u"语言", &e.language},
        {u"数据RVA", &rva},
        {u"文件偏移", &offset},
        {u"大小", &size},
        {u"代码页", &code_page},
        {u"区段", &section},
    }};
    for (const auto& [field, value] : rows) {
      const std::array<orv::CellView, 2> cells = {field, *value};
      fields.Rows().Row(cells);
    }
  }
  std::u16string text;
  std::vector<uint8_t> icon;
  bool is_icon = true;
  {
    ListFill rows(row_list);
    const bool numbered = !e.type_named;
    if (numbered && e.type_id == orv::kResourceVersion) {
      EntryRows keep(rows.Rows(), 0, e.path, {1, 2, 3});
      result = orv::ListVersionInfo(session.Image(), keep);
    } else if (numbered && e.type_id == orv::kResourceString && !e.name_named) {
      // The strings of this block: its language, and ids from (n - 1) * 16.
      class Block final : public orv::RowSink {
       public:
        Block(orv::CellTable& table, std::u16string language, uint32_t first)
            : table_(table), language_(std::move(language)), first_(first) {}
        bool Row(const orv::CellView* cells, size_t) override {
          if (cells[0].substr(0, 4) != language_) return true;
          uint32_t id = 0;
          for (char16_t c : cells[1]) id = id * 10 + static_cast<uint32_t>(c - u'0');
          if (((id - first_) & 0xFFFF) >= 16) return true;
          const std::array<orv::CellView, 3> out = {cells[0], cells[1], cells[2]};
          return table_.Row(out.data(), out.size());
        }

       private:
        orv::CellTable& table_;
        std::u16string language_;
        uint32_t first_;
      } keep(rows.Rows(), e.language, ((e.name_id - 1) * 16) & 0xFFFF);
      result = orv::ListStringTables(session.Image(), keep);
    } else if (numbered &&
               (e.type_id == orv::kResourceGroupIcon || e.type_id == orv::kResourceGroupCursor)) {
      EntryRows keep(rows.Rows(), 1, e.path, {8, 2, 3});
      result = orv::ListIconGroups(session.Image(), keep);
      is_icon = e.type_id == orv::kResourceGroupIcon;
      icon = IconImage(session, e, true);
    } else if (numbered && e.type_id == orv::kResourceManifest) {
      orv::CellTable lines(3);
      EntryRows keep(lines, 0, e.path, {0, 1, 2});
      result = orv::ListManifests(session.Image(), keep);
      for (size_t r = 3; r < lines.Rows(); ++r) {
        text += lines.Cell(r, 2);
        text += u"\r\n";
      }
      for (size_t r = 0; r < 3 && r < lines.Rows(); ++r) {
        const std::array<orv::CellView, 3> cells = {u"", lines.Cell(r, 1), lines.Cell(r, 2)};
        rows.Rows().Row(cells.data(), cells.size());
      }
    } else if (numbered && (e.type_id == orv::kResourceIcon || e.type_id == orv::kResourceCursor)) {
      is_icon = e.type_id == orv::kResourceIcon;
      icon = IconImage(session, e, false);
    }
  }
  const bool manifest = !e.type_named && e.type_id == orv::kResourceManifest;
  if (!manifest) {
    std::vector<uint8_t> bytes(std::min<size_t>(e.data.size, kShownBytes));
    ReadZeroFilled(session.Image().File(), session.Map().RvaToOffset(e.data.data_rva).value,
                   bytes.data(), bytes.size());
    text = HexLines(bytes);
  }
  SetDlgItemTextW(window, IDC_RESOURCE_TEXT, ToWide(text).c_str());
  ShowIcon(window, icon, is_icon);
  session.ReportListing(result);
}

const Entry* Selected(HWND window) {
  HWND tree = GetDlgItem(window, IDC_RESOURCE_TREE);
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item.hItem == nullptr ||
      !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  if (item.lParam <= 0 || static_cast<size_t>(item.lParam) > entries.size()) return nullptr;
  return &entries[static_cast<size_t>(item.lParam) - 1];
}

void Save(HWND window) {
  const Entry* e = Selected(window);
  if (e == nullptr || !FileIsOpen()) return;
  const bool icon = !e->type_named && e->type_id == orv::kResourceGroupIcon;
  const bool cursor = !e->type_named && e->type_id == orv::kResourceGroupCursor;
  wchar_t path[MAX_PATH] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window;
  dialog.lpstrFilter = icon     ? L"图标文件 (*.ico)\0*.ico\0所有文件 (*.*)\0*.*\0"
                       : cursor ? L"光标文件 (*.cur)\0*.cur\0所有文件 (*.*)\0*.*\0"
                                : L"所有文件 (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = icon ? L"ico" : cursor ? L"cur" : L"bin";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return;
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    MessageBoxW(MainWindow, L"无法写入选定的文件！", ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
    return;
  }
  ImageSession session;
  FileSink sink(file);
  const orv::SaveOutcome outcome = orv::SaveResource(session.Image(), ChoiceOf(*e), sink);
  CloseHandle(file);
  if (outcome.result == orv::SaveOutcome::kWriteFailed)
    MessageBoxW(MainWindow, L"无法写入选定的文件！", ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
  orv::ListingResult report;
  report.notices = outcome.notices;
  report.failed_translations = outcome.failed_translations;
  session.ReportListing(report);
}

INT_PTR OnInitDialog(HWND window) {
  if (!field_list.SetUp(GetDlgItem(window, IDC_RESOURCE_FIELDS), kFieldColumns) ||
      !row_list.SetUp(GetDlgItem(window, IDC_RESOURCE_ROWS), kRowColumns))
    return FALSE;
  if (FileIsOpen()) RunFill(window, [window] { FillTree(window); });
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK ResourceViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY: {
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (header.idFrom == IDC_RESOURCE_TREE && header.code == TVN_ITEMEXPANDINGW) {
        OnExpanding(*reinterpret_cast<const NMTREEVIEWW*>(lparam));
        return FALSE;
      }
      if (header.idFrom == IDC_RESOURCE_TREE && header.code == TVN_SELCHANGEDW) {
        if (const Entry* e = Selected(window)) {
          if (FileIsOpen()) RunFill(window, [window, e] { ShowEntry(window, *e); });
        }
        return TRUE;
      }
      return field_list.OnNotify(header) || row_list.OnNotify(header);
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_RESOURCE_SAVE) {
        RunFill(window, [window] { Save(window); });
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      entries.clear();
      nodes.clear();
      field_list.Clear();
      row_list.Clear();
      ShowIcon(window, {}, true);
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
