// The test program's entry, as the program's own: the module holds the compiled
// resources, so it stands in for the program's instance; the hooks go in before any
// window exists.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "tests/win32/harness.h"
#include "ui/shared_state.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Instance = GetModuleHandleW(nullptr);
  RegisterControlClasses();
  wintest::InstallHarness();
  return RUN_ALL_TESTS();
}
