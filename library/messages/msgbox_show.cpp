// Shows the six message boxes one after the other as real windows and prints the answers
// on one line, for the driver that presses their keys. A watcher thread reads each box as
// Windows shows it (caption, text and buttons, in UTF-16) and prints them in UTF-8 on the
// following lines, so that the driver can check the Windows-1252 texts ("à", "è", "ù").
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "library/messages/messages.h"
#include "platform/runtime/numtext.h"

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring windowText(HWND h) {
  wchar_t buf[512];
  int n = GetWindowTextW(h, buf, 512);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

struct Watch {
  DWORD thread = 0;
  HWND last = nullptr;
  std::vector<std::string> seen;
  volatile LONG done = 0;
};

BOOL CALLBACK onWindow(HWND h, LPARAM p) {
  Watch& w = *reinterpret_cast<Watch*>(p);
  wchar_t cls[64];
  if (!IsWindowVisible(h) || !GetClassNameW(h, cls, 64) || std::wstring(cls) != L"#32770")
    return TRUE;
  if (h == w.last) return TRUE;
  HWND text = GetDlgItem(h, 0xFFFF);  // the message text of a message box
  if (!text) return TRUE;
  w.last = h;
  std::string buttons;
  if (GetDlgItem(h, IDOK)) buttons += "OK";
  if (GetDlgItem(h, IDYES)) buttons += "Yes";
  if (GetDlgItem(h, IDNO)) buttons += "No";
  w.seen.push_back("[" + utf8(windowText(h)) + "] " + utf8(windowText(text)) + " {" + buttons +
                   "}");
  return TRUE;
}

DWORD WINAPI watch(void* p) {
  Watch& w = *static_cast<Watch*>(p);
  while (!InterlockedCompareExchange(&w.done, 0, 0)) {
    EnumThreadWindows(w.thread, onWindow, reinterpret_cast<LPARAM>(&w));
    Sleep(20);
  }
  return 0;
}

}  // namespace

int main() {
  using px::rt::Value;
  using namespace px::messages;
  Watch w;
  w.thread = GetCurrentThreadId();
  HANDLE watcher = CreateThread(nullptr, 0, watch, &w, 0, nullptr);
  const Value none;
  std::string out;
  // The answers as the host receives them: the button's code, or a logic value for Yes.
  auto code = [](int32_t c) { return px::rt::toText(Value::integer(c)); };
  auto yes = [](bool y) { return px::rt::toText(Value::logic(y)); };
  out += code(warning(none, "Avviso: \xE0 \xE8 \xF9")) + " ";  // à è ù
  out += yes(warning2(none, "Continuare? \xE0 \xE8 \xF9")) + " ";
  out += yes(conferma(none, "Confermi? \xE0 \xE8 \xF9")) + " ";
  out += code(error(none, "Errore: \xE0 \xE8 \xF9")) + " ";
  out += code(stdMsg(none, "Informazione: \xE0 \xE8 \xF9")) + " ";
  out += code(noAcro(none));
  InterlockedExchange(&w.done, 1);
  WaitForSingleObject(watcher, INFINITE);
  CloseHandle(watcher);
  std::printf("%s\n", out.c_str());
  for (const std::string& s : w.seen)
    std::printf("%s\n", s.c_str());
  return 0;
}
