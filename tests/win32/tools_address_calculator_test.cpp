// The address calculator on an image with three sections: the conversions with their
// notices, the radio buttons' enabling, and a convert button that waits for one
// conversion to finish and does nothing without an open file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "image/layout.h"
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

using orv::test::AddressCase;
using orv::test::CaseImage;
using orv::test::CaseImageBytes;

// The shared cases' texts are UTF-8.
std::wstring Wide(const char* text) {
  return ToWide(orv::FromUtf8(text));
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

class AddressCalculatorTest : public WindowTest,
                              public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressCalculatorTest, ShowsTheOtherTwoAddressesAndTheRegion) {
  const AddressCase& c = GetParam();
  OpenImage(CaseImageBytes(c.image));
  ASSERT_EQ(CurrentImageBase, orv::test::CaseImageBase(c.image));
  ClearMessageBoxes();
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [&](HWND calculator) {
    ConvertInCalculator(calculator, c.kind, Wide(c.typed));
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), Wide(c.va));
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), Wide(c.rva));
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), Wide(c.offset));
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), Wide(c.location));
  });
  EXPECT_EQ(OutOfRangeNotices(main_), c.notices);
}

// The address map and the dump's conversions run the whole table natively, the window's
// reading of typed text included; the window shows one case of each kind of field here,
// each with another count of notices, as every case is a process of the emulator.
std::vector<AddressCase> OnePerKind() {
  std::vector<AddressCase> chosen;
  for (const AddressCase& c : orv::test::AddressCases()) {
    if (c.image != CaseImage::kPe32) continue;
    const bool taken = std::any_of(chosen.begin(), chosen.end(), [&](const AddressCase& other) {
      return other.kind == c.kind || other.notices == c.notices;
    });
    if (!taken) chosen.push_back(c);
  }
  return chosen;
}

INSTANTIATE_TEST_SUITE_P(Table, AddressCalculatorTest, ::testing::ValuesIn(OnePerKind()));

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

// At most 31 characters are read: the 32nd digit never shifts the value.
TEST_F(AddressCalculatorWindowTest, ReadsThirtyOneCharactersOfAField) {
  OpenImage(CaseImageBytes(CaseImage::kPe32));
  ClearMessageBoxes();
  RunChild(IDC_MAIN_ADDRESS_CALCULATOR, [](HWND calculator) {
    ConvertInCalculator(calculator, orv::AddressKind::kRva, L"00000000000000000000000000010501");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_VA), L"10001050");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_RVA), L"00001050");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_OFFSET), L"00000450");
    EXPECT_EQ(ItemText(calculator, IDC_CALC_LOCATION), L".text");
  });
  EXPECT_EQ(OutOfRangeNotices(main_), 0);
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
  OpenImage(CaseImageBytes(CaseImage::kPe32));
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
