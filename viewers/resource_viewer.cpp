#include "viewers/resource_viewer.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/win32_output_file.h"
#include "image/messages.h"
#include "listings/cell_table.h"
#include "listings/file_map/byte_targets.h"
#include "listings/resources/resource_data.h"
#include "listings/resources/resource_detail.h"
#include "listings/resources/resource_tree.h"
#include "res/resource.h"
#include "ui/current_image.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/hex_viewer.h"

namespace {

// The entries of the open image's tree, without their names' texts, which the tree asks
// for as it draws them; and where the tree lies, to read those names.
std::vector<orv::ResourceLeaf> leaves;
orv::ResourceTreePlace tree_place;

// An inner node of the tree: the leaves [first, last) of one type (level 0) or of one
// name of a type (level 1), whose children go in when it first expands.
struct Node {
  size_t first;
  size_t last;
  int level;
  bool filled;
};
// Grows whenever a node expands, so refer to a node by index and hold no reference across
// InsertChildren.
std::vector<Node> nodes;

VirtualList field_list;
VirtualList row_list;
// The kind whose columns the list of rows has.
orv::ResourceKind row_kind = orv::ResourceKind::kOther;
// Owned here: ShowIcon destroys it once a replacement is in the control.
HICON shown_icon = nullptr;

// Keeps the walk's entries, up to the window's row bound.
class Collect final : public orv::ResourceVisitor {
 public:
  bool ReadsNames() const override { return false; }
  bool Entry(const orv::ResourceEntry& entry) override {
    if (leaves.size() >= orv::kMaxWindowRows) {
      full = true;
      return false;
    }
    leaves.push_back(orv::ResourceLeaf::Of(entry));
    return true;
  }
  bool full = false;
};

// A key's label when it is a number; a name is asked for when the tree draws it.
std::wstring NumberLabel(const orv::ResourceLeaf& leaf, int level) {
  orv::MemoryReader none(nullptr, 0);
  orv::ResourceNames names(none, tree_place);
  return ToWide(orv::LeafKeyText(leaf, level, names));
}

bool IsName(const orv::ResourceLeaf& leaf, int level) {
  return (leaf.fields[static_cast<size_t>(level)] & 0x80000000u) != 0;
}

// Leaves carry their index + 1, inner nodes minus their node's index + 1. A number's
// label goes in with the item; a name's text is asked for when the tree draws the item,
// so that the tree holds none of it.
void Insert(HWND tree, HTREEITEM parent, LPARAM param, bool children, const orv::ResourceLeaf& leaf,
            int level) {
  std::wstring label;
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  if (IsName(leaf, level)) {
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
  } else {
    label = NumberLabel(leaf, level);
    insert.item.pszText = label.data();
  }
  insert.item.lParam = param;
  insert.item.cChildren = children ? 1 : 0;
  SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
}

// The children of `parent` over leaves [first, last) at `level`: a leaf whose data sits
// at this level, else one inner node per directory entry, as the file holds the tree.
void InsertChildren(HWND tree, HTREEITEM parent, size_t first, size_t last, int level) {
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  for (size_t i = first; i < last;) {
    const orv::ResourceLeaf& leaf = leaves[i];
    if (leaf.levels <= level + 1) {
      Insert(tree, parent, static_cast<LPARAM>(i + 1), false, leaf, level);
      ++i;
      continue;
    }
    const auto at = static_cast<size_t>(level);
    size_t end = i + 1;
    while (end < last && leaves[end].levels > level + 1 &&
           leaves[end].entry_offsets[at] == leaf.entry_offsets[at])
      ++end;
    nodes.push_back({i, end, level, false});
    Insert(tree, parent, -static_cast<LPARAM>(nodes.size()), true, leaf, level);
    i = end;
  }
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
}

// The tree of the open image: the types at once, the names and languages of a node when
// it first expands, so that a tree of any size shows at once.
void FillTree(HWND window) {
  HWND tree = GetDlgItem(window, IDC_RESOURCE_TREE);
  leaves.clear();
  nodes.clear();
  ImageSession session;
  tree_place = {};
  orv::FindResourceTree(session.Image(), tree_place);
  Collect collect;
  orv::ListingResult report = orv::WalkResources(session.Image(), collect);
  InsertChildren(tree, TVI_ROOT, 0, leaves.size(), 0);
  report.rows = leaves.size();
  report.stopped = collect.full;
  session.ReportListing(report);
}

// Fills an inner node on its first expansion only; leaves have positive parameters and are passed
// over. A parameter of -3 means nodes[2].
void OnExpanding(const NMTREEVIEWW& change) {
  if (change.action != TVE_EXPAND || change.itemNew.lParam >= 0) return;
  const size_t index = static_cast<size_t>(-change.itemNew.lParam) - 1;
  if (index >= nodes.size() || nodes[index].filled) return;
  nodes[index].filled = true;
  // A copy, not a reference: InsertChildren appends to `nodes`, which may move its storage while
  // the range is still in use.
  const Node node = nodes[index];
  InsertChildren(change.hdr.hwndFrom, change.itemNew.hItem, node.first, node.last, node.level + 1);
}

// A name's label, as long as the tree takes, read from the file when the tree asks.
void OnGetItemText(NMTVDISPINFOW& info) {
  TVITEMW& item = info.item;
  if ((item.mask & TVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  item.pszText[0] = L'\0';
  const orv::ResourceLeaf* leaf = nullptr;
  int level = 0;
  if (item.lParam > 0 && static_cast<size_t>(item.lParam) <= leaves.size()) {
    leaf = &leaves[static_cast<size_t>(item.lParam) - 1];
    level = leaf->levels - 1;
  } else if (item.lParam < 0 && static_cast<size_t>(-item.lParam) <= nodes.size()) {
    const Node& node = nodes[static_cast<size_t>(-item.lParam) - 1];
    leaf = &leaves[node.first];
    level = node.level;
  }
  if (leaf == nullptr || !FileIsOpen()) return;
  const auto room = static_cast<size_t>(item.cchTextMax) - 1;
  CurrentImageReader image;
  orv::ResourceNames names(image.Reader(), tree_place);
  const std::u16string text = orv::LeafKeyText(*leaf, level, names, room);
  const size_t length = std::min(text.size(), room);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), item.pszText);
  item.pszText[length] = L'\0';
}

const orv::ResourceLeaf* Selected(HWND window) {
  HWND tree = GetDlgItem(window, IDC_RESOURCE_TREE);
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item.hItem == nullptr ||
      !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  if (item.lParam <= 0 || static_cast<size_t>(item.lParam) > leaves.size()) return nullptr;
  return &leaves[static_cast<size_t>(item.lParam) - 1];
}

// The image scaled to fit the icon's box, its proportions kept, with its size beside it.
void ShowIcon(HWND window, const orv::ResourceDetail* detail) {
  HWND box = GetDlgItem(window, IDC_RESOURCE_ICON);
  HICON drawn = nullptr;
  std::u16string size;
  if (detail != nullptr && !detail->image.empty()) {
    RECT room{};
    GetClientRect(box, &room);
    const orv::DrawSize fit =
        orv::FitInBox(detail->image_width, detail->image_height, room.right, room.bottom);
    const bool icon =
        detail->kind == orv::ResourceKind::kIcon || detail->kind == orv::ResourceKind::kIconGroup;
    drawn = CreateIconFromResourceEx(const_cast<PBYTE>(detail->image.data()),
                                     static_cast<DWORD>(detail->image.size()), icon, 0x00030000,
                                     fit.width, fit.height, LR_DEFAULTCOLOR);
    if (detail->image_width > 0)
      size = orv::ImageSizeText(detail->image_width, detail->image_height);
  }
  SendMessageW(box, STM_SETICON, reinterpret_cast<WPARAM>(drawn), 0);
  if (shown_icon) DestroyIcon(shown_icon);
  shown_icon = drawn;
  SetDlgItemTextW(window, IDC_RESOURCE_IMAGE_SIZE, ToWide(size).c_str());
}

// The list of rows takes the columns of the kind it shows.
void ShowColumnsOf(orv::ResourceKind kind) {
  if (kind == row_kind) return;
  const orv::DetailColumns columns = orv::ResourceDetailColumns(kind);
  row_list.SetColumns(columns.specs, columns.count);
  row_kind = kind;
}

// Nothing of an entry: a type or a name is selected, or the window closes.
void ClearEntry(HWND window) {
  field_list.Clear();
  ShowColumnsOf(orv::ResourceKind::kOther);
  row_list.Clear();
  SetDlgItemTextW(window, IDC_RESOURCE_TEXT, L"");
  ShowIcon(window, nullptr);
}

// The entry's fields, its rows in its kind's columns, its text or first bytes, and its
// image, all from the typed reader of its kind.
void ShowEntry(HWND window, const orv::ResourceLeaf& leaf) {
  ImageSession session;
  orv::ResourceNames names(session.Image().File(), tree_place);
  const orv::LeafEntry entry(leaf, names);
  orv::ListingResult report;
  {
    ListFill fields(field_list);
    report = orv::ListResourceFields(session.Image(), entry.Entry(), fields.Rows());
  }
  ShowColumnsOf(orv::KindOfResource(entry.Entry().keys[0]));
  orv::ResourceDetail detail;
  {
    ListFill rows(row_list);
    detail = orv::ReadResourceDetail(session.Image(), entry.Entry(), rows.Rows());
  }
  SetDlgItemTextW(window, IDC_RESOURCE_TEXT, ToWide(detail.text).c_str());
  ShowIcon(window, &detail);
  report.notices |= detail.result.notices;
  report.failed_translations += detail.result.failed_translations;
  session.ReportListing(report);
}

// The selected entry's data, as the hex view opens at it.
FindBytes SelectedData(HWND window) {
  const orv::ResourceLeaf* selected = Selected(window);
  return [leaf = selected != nullptr ? std::optional<orv::ResourceLeaf>(*selected) : std::nullopt](
             orv::ImageContext& image) -> std::optional<orv::ByteTarget> {
    if (!leaf) return std::nullopt;
    orv::ResourceNames names(image.File(), tree_place);
    const orv::LeafEntry entry(*leaf, names);
    return orv::ResourceDataBytes(image, entry.Entry());
  };
}

void OnSelectionChanged(HWND window) {
  const orv::ResourceLeaf* leaf = Selected(window);
  // Only an entry has bytes to save and to show.
  EnableWindow(GetDlgItem(window, IDC_RESOURCE_SAVE), leaf != nullptr);
  EnableWindow(GetDlgItem(window, IDC_RESOURCE_HEX_VIEW), leaf != nullptr);
  if (leaf == nullptr) {
    ClearEntry(window);
    return;
  }
  if (FileIsOpen()) RunFill(window, [window, leaf] { ShowEntry(window, *leaf); });
}

// The entry's bytes go to a file beside the chosen one, which takes the chosen name only
// once every byte is written: a save that fails or is refused leaves nothing half written
// under it, and the file it would replace as it was.
class SaveFile final : public orv::ByteSink {
 public:
  SaveFile(Win32OutputFile& file, orv::FileError& error) : file_(file), error_(error) {}
  bool Write(const uint8_t* data, size_t size) override { return file_.Write(data, size, error_); }

 private:
  Win32OutputFile& file_;
  orv::FileError& error_;
};

void Save(HWND window) {
  const orv::ResourceLeaf* leaf = Selected(window);
  if (leaf == nullptr || !FileIsOpen()) return;
  ImageSession session;
  orv::ResourceNames names(session.Image().File(), tree_place);
  const orv::LeafEntry entry(*leaf, names);
  const orv::ResourceKind kind = orv::KindOfResource(entry.Entry().keys[0]);
  const bool icon = kind == orv::ResourceKind::kIconGroup;
  const bool cursor = kind == orv::ResourceKind::kCursorGroup;
  // What cannot be saved is said before a name is asked for: a first run that writes
  // nothing lays the file out and stops at its first byte.
  class Nowhere final : public orv::ByteSink {
   public:
    bool Write(const uint8_t*, size_t) override { return false; }
  } nowhere;
  const orv::SaveOutcome plan = orv::SaveResourceEntry(session.Image(), entry.Entry(), nowhere);
  if (plan.result == orv::SaveOutcome::kRefused) {
    MessageBoxW(MainWindow, ToWide(plan.reason).c_str(), ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
    return;
  }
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
  orv::SaveOutcome outcome;
  orv::FileError error;
  {
    Win32OutputFile file;
    if (file.Create(path, error)) {
      SaveFile sink(file, error);
      outcome = orv::SaveResourceEntry(session.Image(), entry.Entry(), sink);
      if (outcome.result == orv::SaveOutcome::kSaved) file.Commit(error);
    }
    if (error.Failed()) outcome.result = orv::SaveOutcome::kWriteFailed;
  }
  if (outcome.result == orv::SaveOutcome::kWriteFailed) {
    const std::wstring text = L"无法写入选定的文件！(" + ToWide(error.system_reason) + L")";
    MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
  }
  if (outcome.result == orv::SaveOutcome::kRefused)
    MessageBoxW(MainWindow, ToWide(outcome.reason).c_str(), ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
  orv::ListingResult report;
  report.notices = outcome.notices;
  report.failed_translations = outcome.failed_translations;
  session.ReportListing(report);
}

INT_PTR OnInitDialog(HWND window) {
  TitleWithOpenImage(window);
  const orv::DetailColumns none = orv::ResourceDetailColumns(orv::ResourceKind::kOther);
  row_kind = orv::ResourceKind::kOther;
  if (!field_list.SetUp(GetDlgItem(window, IDC_RESOURCE_FIELDS), orv::kResourceFieldColumns) ||
      !row_list.SetUp(GetDlgItem(window, IDC_RESOURCE_ROWS), none.specs, none.count))
    return FALSE;
  // Each of the entry's fields, its data's RVA, offset and size among them, leads to its data.
  field_list.SetRowOpener([window](uint64_t) { OpenHexViewerAt(window, SelectedData(window)); });
  field_list.SetRowCommands([window](uint64_t) {
    std::vector<VirtualList::RowCommand> commands;
    AddHexViewCommand(commands, window, kHexViewCommandText, SelectedData(window));
    return commands;
  });
  // The tree grows down, the entry's side across; the icon, its size and the button keep
  // to the right edge, the rows and the text share the height.
  const Anchor anchors[] = {
      {IDC_RESOURCE_TREE, 0, 0, 0, 1},    {IDC_RESOURCE_FIELDS, 0, 0, 1, 0},
      {IDC_RESOURCE_ICON, 1, 0, 1, 0},    {IDC_RESOURCE_IMAGE_SIZE, 1, 0, 1, 0},
      {IDC_RESOURCE_SAVE, 1, 0, 1, 0},    {IDC_RESOURCE_HEX_VIEW, 1, 0, 1, 0},
      {IDC_RESOURCE_ROWS, 0, 0, 1, 0.5f}, {IDC_RESOURCE_TEXT, 0, 0.5f, 1, 1},
  };
  AnchorControls(window, anchors);
  if (FileIsOpen()) RunFill(window, [window] { FillTree(window); });
  return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (header.idFrom == IDC_RESOURCE_TREE) {
    switch (header.code) {
      case TVN_ITEMEXPANDINGW:
        OnExpanding(reinterpret_cast<const NMTREEVIEWW&>(header));
        return FALSE;
      case TVN_GETDISPINFOW:
        OnGetItemText(reinterpret_cast<NMTVDISPINFOW&>(const_cast<NMHDR&>(header)));
        return TRUE;
      case TVN_SELCHANGEDW:
        OnSelectionChanged(window);
        return TRUE;
      default:
        return FALSE;
    }
  }
  return FALSE;
}

void OnClose(HWND window) {
  leaves.clear();
  leaves.shrink_to_fit();
  nodes.clear();
  nodes.shrink_to_fit();
  ClearEntry(window);
  EndDialog(window, 0);
}

}  // namespace

INT_PTR CALLBACK ResourceViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_RESOURCE_SAVE) {
        RunFill(window, [window] { Save(window); });
        return TRUE;
      }
      if (LOWORD(wparam) == IDC_RESOURCE_HEX_VIEW) {
        RunFill(window, [window] { OpenHexViewerAt(window, SelectedData(window)); });
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      OnClose(window);
      return TRUE;
    default:
      return FALSE;
  }
}
