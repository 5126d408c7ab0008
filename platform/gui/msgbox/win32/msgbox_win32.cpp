// Message boxes on Windows: MessageBoxA, the texts being Windows-1252.
#include <windows.h>

#include "platform/gui/msgbox/msgbox.h"

namespace px::gui {

int32_t platformMessageBox(const rt::Value& owner, const std::string& caption,
                           const std::string& text, uint32_t style) {
  HWND hwnd = nullptr;
  // The owner carries the window either as a pointer or as an integer handle; a value of any other
  // type leaves the box without an owner.
  if (owner.type() == rt::Type::Pointer)
    hwnd = static_cast<HWND>(owner.asPointer());
  else if (owner.type() == rt::Type::Integer)
    hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(owner.asInteger()));
  // A handle that no longer names a window becomes no owner.
  if (hwnd && !IsWindow(hwnd)) hwnd = nullptr;
  return MessageBoxA(hwnd, text.c_str(), caption.c_str(), style);
}

}  // namespace px::gui
