#include "ui/modal_window.h"

#include "ui/shared_state.h"

namespace {

// The window's own procedure, kept with the window from its WM_INITDIALOG on.
constexpr wchar_t kProcedureProperty[] = L"OrvaldinWindowProcedure";

struct Opening {
  DLGPROC procedure;
  LPARAM parameter;
};

INT_PTR CALLBACK ModalWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto& opening = *reinterpret_cast<const Opening*>(lparam);
    SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(opening.procedure));
    return opening.procedure(window, message, wparam, opening.parameter);
  }
  // Messages before WM_INITDIALOG (the font) go to the dialog manager.
  const auto procedure = reinterpret_cast<DLGPROC>(GetPropW(window, kProcedureProperty));
  if (procedure == nullptr) return FALSE;
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    SendMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
  }
  if (message == WM_NCDESTROY) RemovePropW(window, kProcedureProperty);
  return procedure(window, message, wparam, lparam);
}

}  // namespace

INT_PTR RunModalWindow(HWND owner, int dialog, DLGPROC procedure, LPARAM parameter) {
  const Opening opening{procedure, parameter};
  return DialogBoxParamW(Instance, MAKEINTRESOURCEW(dialog), owner, ModalWindowProc,
                         reinterpret_cast<LPARAM>(&opening));
}
