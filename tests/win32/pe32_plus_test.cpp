// A PE32+ image through every window that reads it, opened with the real open-file
// dialog: the main window's fields with a 16-digit image base that fits its field, the
// three viewers with their 8-byte thunks, and the calculator's 64-bit VA, which fits too.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/pe_format.h"
#include "image/text.h"
#include "res/resource.h"
#include "tests/support/address_cases.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace wintest {
namespace {

using orv::test::ExportName;
using orv::test::ExportSpec;
using orv::test::ImportThunk;
using orv::test::PeBuilder;
using Pe32PlusWindowTest = WindowTest;
using Rows = std::vector<std::vector<std::wstring>>;

constexpr uint64_t kImageBase = 0x00007FF712340000;

// .text at RVA 0x1000 (file 0x400) and .rdata at RVA 0x2000 (file 0x600), with one
// imported library and three exports in .rdata.
std::vector<uint8_t> Image64(orv::test::ImportLayout* imports = nullptr) {
  PeBuilder image = PeBuilder::Pe32Plus(0x400);
  image.SetImageBase64(kImageBase);
  image.SetNtU32(orv::test::kNtAddressOfEntryPoint, 0x1010);
  image.SetTimeDateStamp(0x63F14E2B);
  image.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x60000020);
  image.AddSection(".rdata", 0x800, 0x2000, 0x800, 0x600, 0x40000040);
  const orv::test::ImportLayout layout = image.LayoutImports(
      1, 0,
      {{"KERNEL32.dll",
        {ImportThunk::ByName(0x01A2, "ExitProcess"), ImportThunk::ByOrdinal(0x10),
         ImportThunk::ByName(7, "Sleep", 0x0000000180000000)}}});
  if (imports != nullptr) *imports = layout;
  ExportSpec spec;
  spec.dll_name = "wide.dll";
  spec.functions = {0x1010, 0x1020, 0x1030};
  spec.names = {ExportName{"Alpha", 0}, ExportName{"Gamma", 2}};
  image.LayoutExports(1, 0x400, spec);
  image.Resize(0xE00);
  return image.Bytes();
}

// Whether `field` shows its whole text: the text's width in the field's own font fits
// the room inside its border.
bool ShowsWholeText(HWND field) {
  const std::wstring text = WindowText(field);
  HDC dc = GetDC(field);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(field, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(field, dc);
  RECT room{};
  SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  return extent.cx > 0 && extent.cx <= room.right - room.left;
}

TEST_F(Pe32PlusWindowTest, MainWindowShowsTheWideImageBaseWholeAndNoBaseOfData) {
  OpenImage(Image64());
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ItemText(main_, IDC_FIELD_IMAGE_BASE), L"00007FF712340000");
  EXPECT_TRUE(ShowsWholeText(GetDlgItem(main_, IDC_FIELD_IMAGE_BASE)));
  EXPECT_EQ(ItemText(main_, IDC_FIELD_BASE_OF_DATA), L"");
  EXPECT_EQ(ItemText(main_, IDC_FIELD_ENTRY_POINT), L"00001010");
  EXPECT_EQ(ItemText(main_, IDC_FIELD_MAGIC), L"020B");
  EXPECT_EQ(ItemText(main_, IDC_FIELD_NUMBER_OF_SECTIONS), L"0002");
  EXPECT_EQ(ItemText(main_, IDC_FIELD_SIZE_OF_OPTIONAL_HEADER), L"00F0");
  EXPECT_EQ(ItemText(main_, IDC_FIELD_NUMBER_OF_RVA_AND_SIZES), L"00000010");
  EXPECT_EQ(CurrentImageBase, kImageBase);
  EXPECT_EQ(CurrentTimeStamp, 0x63F14E2Bu);
}

std::wstring Hex(const wchar_t* format, uint64_t value) {
  wchar_t text[24];
  swprintf(text, 24, format, static_cast<unsigned long long>(value));
  return text;
}

TEST_F(Pe32PlusWindowTest, ViewersReadTheTablesBehindTheLongerHeaders) {
  orv::test::ImportLayout imports;
  const std::vector<uint8_t> bytes = Image64(&imports);
  OpenImage(bytes);

  RunChild(IDC_MAIN_SECTIONS, [](HWND viewer) {
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_SECTION_LIST)),
              (Rows{{L".text", L"00001000", L"00000100", L"00000400", L"00000200", L"60000020"},
                    {L".rdata", L"00002000", L"00000800", L"00000600", L"00000800", L"40000040"}}));
  });

  // Entries of 8 bytes: the name entries' RVAs as the builder wrote them, the ordinal
  // flag in bit 63, and bits 31-62 of the third entry set beside its name's RVA.
  const uint32_t rva = imports.original_first_thunk_rva[0];
  const uint32_t offset = rva - 0x2000 + 0x600;
  const uint32_t exit_entry = orv::LoadU32(&bytes[offset]);
  const uint32_t sleep_entry = orv::LoadU32(&bytes[offset + 16]);
  const Rows thunks = {
      {Hex(L"%08llX", rva), Hex(L"%08llX", offset), Hex(L"%016llX", exit_entry), L"01A2",
       L"ExitProcess"},
      {Hex(L"%08llX", rva + 8), Hex(L"%08llX", offset + 8), L"8000000000000010", L"序号", L"0010"},
      {Hex(L"%08llX", rva + 16), Hex(L"%08llX", offset + 16),
       Hex(L"%016llX", 0x0000000180000000 | sleep_entry), L"0007", L"Sleep"},
  };
  RunChild(IDC_MAIN_IMPORTS, [&](HWND viewer) {
    const Rows upper = ListRows(GetDlgItem(viewer, IDC_IMPORT_UPPER_LIST));
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0][0], L"KERNEL32.dll");
    EXPECT_EQ(upper[0][1], Hex(L"%08llX", rva));
    ClickListRow(viewer, IDC_IMPORT_UPPER_LIST, 0);
    HWND lower = GetDlgItem(viewer, IDC_IMPORT_LOWER_LIST);
    EXPECT_EQ(ListRows(lower), thunks);
    // Every 16-digit value fits its column, with the list's margins on both sides.
    const int width = static_cast<int>(SendMessageW(lower, LVM_GETCOLUMNWIDTH, 2, 0));
    for (const std::vector<std::wstring>& row : thunks) {
      const int text = static_cast<int>(
          SendMessageW(lower, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(row[2].c_str())));
      EXPECT_LE(text + 12, width) << Narrow(row[2]);
    }
  });

  RunChild(IDC_MAIN_EXPORTS, [](HWND viewer) {
    EXPECT_EQ(ItemText(viewer, IDC_EXPORT_NAME_STRING), L"wide.dll");
    EXPECT_EQ(ListRows(GetDlgItem(viewer, IDC_EXPORT_LIST)),
              (Rows{{L"0001", L"00001010", L"00000410", L"Alpha"},
                    {L"0002", L"00001020", L"00000420", L"序号导出"},
                    {L"0003", L"00001030", L"00000430", L"Gamma"}}));
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// The calculator: a VA of 16 digits, whichever address was typed, shows whole in its
// field; the shared cases of the PE32+ image.
TEST_F(Pe32PlusWindowTest, CalculatorConvertsSixteenDigitVas) {
  OpenImage(orv::test::CaseImageBytes(orv::test::CaseImage::kPe32Plus));
  for (const orv::test::AddressCase& c : orv::test::AddressCases()) {
    if (c.image != orv::test::CaseImage::kPe32Plus) continue;
    const std::wstring typed = ToWide(orv::FromUtf8(c.typed));
    RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
      ConvertInCalculator(calculator, c.kind, typed);
      EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), ToWide(orv::FromUtf8(c.va))) << c.typed;
      EXPECT_TRUE(ShowsWholeText(GetDlgItem(calculator, IDC_CALC_VA))) << c.typed;
    });
  }
}

}  // namespace
}  // namespace wintest
