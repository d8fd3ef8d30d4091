// The address calculator on an image with three sections: the conversions with their
// notices, the radio buttons' enabling, and a convert button that waits for one
// conversion to finish and does nothing without an open file.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "image/layout.h"
#include "res/resource.h"
#include "tests/support/pe_builder.h"
#include "tests/win32/harness.h"
#include "tests/win32/window_test.h"
#include "ui/shared_state.h"

namespace wintest {
namespace {

using orv::test::PeBuilder;

// e_lfanew 0x80, so the section table starts at 0x178; no section holds offset 0x3000.
std::vector<uint8_t> ThreeSectionImage() {
  PeBuilder image(0x2A00);
  image.SetImageBase(0x10000000);
  image.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  image.AddSection(".rdata", 0x0800, 0x3000, 0x0800, 0x2000);
  image.AddSection(".data", 0x1300, 0x4000, 0x0200, 0x2800);
  return image.Bytes();
}

int OutOfRangeNotices(HWND main) {
  int count = 0;
  for (const MessageBoxRecord& box : MessageBoxes()) {
    EXPECT_EQ(box.text, L"地址超出范围了:-)");
    EXPECT_EQ(box.caption, L"提示信息");
    EXPECT_EQ(box.icon, BoxIcon::kError);
    EXPECT_EQ(box.owner, main) << "the notice belongs to the main window";
    ++count;
  }
  return count;
}

// A user's click: the radio button checks itself and tells the window.
void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

struct Conversion {
  int radio;
  const wchar_t* typed;
  const wchar_t* va;
  const wchar_t* rva;
  const wchar_t* offset;
  const wchar_t* location;
  int notices;
};

// Names the case in test output and CTest: the kind of address and what was typed.
void PrintTo(const Conversion& c, std::ostream* out) {
  const char* kind = c.radio == IDC_CALC_VA_RADIO    ? "VA"
                     : c.radio == IDC_CALC_RVA_RADIO ? "RVA"
                                                     : "offset";
  *out << kind << " '" << Narrow(c.typed) << "'";
}

class AddressCalculatorTest : public WindowTest,
                              public ::testing::WithParamInterface<Conversion> {};

TEST_P(AddressCalculatorTest, ShowsTheOtherTwoAddressesAndTheRegion) {
  const Conversion& c = GetParam();
  OpenImage(ThreeSectionImage());
  ASSERT_EQ(CurrentImageBase, 0x10000000u);
  ClearMessageBoxes();
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
    Click(calculator, c.radio);
    const int typed_into = c.radio - IDC_CALC_VA_RADIO + IDC_CALC_VA;
    SetDlgItemTextW(calculator, typed_into, c.typed);
    Command(calculator, IDC_CALC_CONVERT);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), c.va);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), c.rva);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), c.offset);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), c.location);
  });
  EXPECT_EQ(OutOfRangeNotices(main_), c.notices);
}

const Conversion kConversions[] = {
    {IDC_CALC_RVA_RADIO, L"1050", L"10001050", L"00001050", L"00000450", L".text", 0},
    // The leading 0 and the x count as the digit 0.
    {IDC_CALC_VA_RADIO, L"0x10001050", L"10001050", L"00001050", L"00000450", L".text", 0},
    {IDC_CALC_OFFSET_RADIO, L"450", L"10001050", L"00001050", L"00000450", L".text", 0},
    {IDC_CALC_RVA_RADIO, L"", L"10000000", L"00000000", L"00000000", L"IMAGE_DOS_HEADER", 0},
    {IDC_CALC_RVA_RADIO, L"ff", L"10000000", L"00000000", L"00000000", L"IMAGE_DOS_HEADER", 0},
    {IDC_CALC_RVA_RADIO, L"1g", L"10000010", L"00000010", L"00000010", L"IMAGE_DOS_HEADER", 0},
    // Only the last eight digits count.
    {IDC_CALC_RVA_RADIO, L"123456789", L"33456789", L"23456789", L"00000000", L"无法定位地址", 1},
    // Both translations of an offset walk the table, so the notice shows twice.
    {IDC_CALC_OFFSET_RADIO, L"3000", L"00000000", L"F0000000", L"00003000", L"无法定位地址", 2},
    // At most 31 characters are read: the 32nd digit never shifts the value.
    {IDC_CALC_RVA_RADIO, L"00000000000000000000000000010501", L"10001050", L"00001050", L"00000450",
     L".text", 0},
};
INSTANTIATE_TEST_SUITE_P(Table, AddressCalculatorTest, ::testing::ValuesIn(kConversions));

using AddressCalculatorWindowTest = WindowTest;

TEST_F(AddressCalculatorWindowTest, RadioButtonsEnableOnlyTheirOwnField) {
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [](HWND calculator) {
    auto enabled = [calculator](int id) {
      return IsWindowEnabled(GetDlgItem(calculator, id)) != 0;
    };
    auto checked = [calculator](int id) {
      return IsDlgButtonChecked(calculator, id) == BST_CHECKED;
    };
    EXPECT_TRUE(checked(IDC_CALC_RVA_RADIO));
    EXPECT_FALSE(checked(IDC_CALC_VA_RADIO));
    EXPECT_FALSE(checked(IDC_CALC_OFFSET_RADIO));
    EXPECT_FALSE(enabled(IDC_CALC_VA));
    EXPECT_TRUE(enabled(IDC_CALC_RVA));
    EXPECT_FALSE(enabled(IDC_CALC_OFFSET));
    EXPECT_FALSE(enabled(IDC_CALC_LOCATION));

    SetDlgItemTextW(calculator, IDC_CALC_VA, L"va");
    SetDlgItemTextW(calculator, IDC_CALC_RVA, L"rva");
    SetDlgItemTextW(calculator, IDC_CALC_OFFSET, L"offset");
    for (int radio : {IDC_CALC_VA_RADIO, IDC_CALC_OFFSET_RADIO, IDC_CALC_RVA_RADIO}) {
      Click(calculator, radio);
      for (int other = IDC_CALC_VA_RADIO; other <= IDC_CALC_OFFSET_RADIO; ++other) {
        const int field = other - IDC_CALC_VA_RADIO + IDC_CALC_VA;
        EXPECT_EQ(checked(other), other == radio) << radio << " " << other;
        EXPECT_EQ(enabled(field), other == radio) << radio << " " << field;
      }
      EXPECT_FALSE(enabled(IDC_CALC_LOCATION));
    }
    // Switching the kind of address leaves every text alone.
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), L"va");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), L"rva");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), L"offset");
  });
}

TEST_F(AddressCalculatorWindowTest, ConvertDoesNothingWithoutAnOpenFile) {
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [](HWND calculator) {
    SetDlgItemTextW(calculator, IDC_CALC_RVA, L"1050");
    Command(calculator, IDC_CALC_CONVERT);
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), L"");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), L"1050");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), L"");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), L"");
  });
  EXPECT_TRUE(MessageBoxes().empty());
}

// The notices come once the conversion is whole, before the fields change. The
// calculator stays enabled under them, and a press there converts anew, whole in turn:
// the fields show one conversion's results.
TEST_F(AddressCalculatorWindowTest, ConvertUnderANoticeConvertsWhole) {
  OpenImage(ThreeSectionImage());
  ClearMessageBoxes();
  HWND window = nullptr;
  bool pressed = false;
  OnMessageBox([&](HWND) {
    if (pressed) return;
    pressed = true;
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(ItemText(window, IDC_CALC_VA), L"") << "no field changes before the notices";
    SetDlgItemTextW(window, IDC_CALC_OFFSET, L"450");
    Command(window, IDC_CALC_CONVERT);
    EXPECT_EQ(ItemText(window, IDC_CALC_VA), L"10001050");
  });
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
    window = calculator;
    Click(calculator, IDC_CALC_OFFSET_RADIO);
    SetDlgItemTextW(calculator, IDC_CALC_OFFSET, L"3000");
    Command(calculator, IDC_CALC_CONVERT);
    // The first conversion's results, all four of them.
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), L"00000000");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), L"F0000000");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), L"00003000");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), L"无法定位地址");
  });
  OnMessageBox(nullptr);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(OutOfRangeNotices(main_), 2) << "the second conversion needs none";
}

// A section table that runs past the end of the file: the conversion uses the headers
// the file holds and says so once, after the fields have changed.
TEST_F(AddressCalculatorWindowTest, ATablePastTheEndOfTheFileIsToldOnce) {
  OpenImage(orv::test::LongSectionTable(3, 10));
  ClearMessageBoxes();
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
    OnMessageBox([&](HWND) {
      EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), L"01010101") << "the fields change first";
    });
    SetDlgItemTextW(calculator, IDC_CALC_RVA, L"300");  // the last section of the three
    Command(calculator, IDC_CALC_CONVERT);
    OnMessageBox(nullptr);
  });
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, L"区段表超出文件末尾，只读取前 4 项");
  EXPECT_EQ(MessageBoxes()[0].caption, L"提示信息");
  EXPECT_EQ(MessageBoxes()[0].icon, BoxIcon::kWarning);
}

TEST_F(AddressCalculatorWindowTest, CloseButtonEndsTheWindow) {
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [this](HWND calculator) {
    EXPECT_FALSE(IsWindowEnabled(main_));
    Command(calculator, IDC_CALC_CLOSE);
    EXPECT_TRUE(IsWindowEnabled(main_)) << "the modal run did not end";
  });
}

}  // namespace
}  // namespace wintest
