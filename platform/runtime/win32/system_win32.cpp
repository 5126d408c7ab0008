// Process and system services on Windows, through the ANSI entry points on purpose.
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/system.h"

namespace px::rt {

char pathSeparator() {
  return '\\';
}

std::string commandLine() {
  // GetCommandLineA gives the whole command line, program name included; a null result becomes an
  // empty string.
  const char* c = GetCommandLineA();
  return c ? std::string(c) : std::string();
}

std::string executablePath() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    // GetModuleFileNameA returns the full buffer size when the path was cut short, so only a count
    // below the size proves a whole path; otherwise the buffer doubles, 260, 520, 1040 and so on,
    // until it fits, and zero gives an empty string.
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

std::string executableDirectory() {
  std::string p = executablePath();
  // The trailing backslash is kept, so C:\app\run.exe gives C:\app\; a path without any backslash
  // comes back whole.
  size_t slash = p.rfind('\\');
  return slash == std::string::npos ? p : p.substr(0, slash + 1);
}

std::optional<std::string> environment(const std::string& name) {
  // With no buffer the call returns the size needed, terminator included, or zero when the
  // variable is not set; the second call returns the length without the terminator.
  DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::vector<char> buf(n);
  DWORD got = GetEnvironmentVariableA(name.c_str(), buf.data(), n);
  return std::string(buf.data(), got);
}

RegistryRead registryReadLocalMachine(const std::string& key, const std::string& name,
                                      size_t bufSize) {
  RegistryRead r;
  HKEY h = nullptr;
  DWORD disposition = 0;
  // RegCreateKeyExA opens the key, creating it when absent, asking only for query access; on
  // failure the result keeps opened false and no value.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE, nullptr, &h, &disposition) != ERROR_SUCCESS)
    return r;
  r.opened = true;
  // One byte beyond the size given to the query keeps a NUL after the longest value, and strnlen
  // stops the text at its first NUL or at bufSize.
  std::vector<char> buf(bufSize + 1, '\0');
  buf[0] = '\0';
  DWORD type = 0, size = static_cast<DWORD>(bufSize);
  // A missing value, one longer than the buffer, or one that is not a text (its bytes are
  // no text) reads as empty.
  if (RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                       &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    r.value = std::string(buf.data(), strnlen(buf.data(), bufSize));
  }
  RegCloseKey(h);
  return r;
}

std::string systemDirectory() {
  char buf[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(buf, sizeof buf);
  // When the buffer is too small the call returns the size it would need, so a count above
  // MAX_PATH, like zero, gives an empty string.
  if (n == 0 || n > MAX_PATH) return {};
  return std::string(buf, n);
}

void sleepMilliseconds(uint32_t ms) {
  Sleep(ms);
}

uint64_t monotonicMilliseconds() {
  // Milliseconds since the system started, from a 64-bit counter, so it does not wrap and does not
  // follow changes to the wall clock.
  return GetTickCount64();
}

uint32_t processId() {
  return GetCurrentProcessId();
}

std::string absolutePath(const std::string& path) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  // The input comes back unchanged when the call fails or the full path needs more than the
  // buffer's MAX_PATH * 4 bytes.
  return n == 0 || n >= sizeof buf ? path : std::string(buf, n);
}

std::string osErrorText(int code) {
  char buf[512];
  // Language 0 lets the system choose the message's language; inserts are left unexpanded.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buf, sizeof buf, nullptr);
  std::string s(buf, n);
  // Trailing CR, LF, spaces and periods go, so "Access is denied.\r\n" becomes "Access is denied";
  // a code with no message leaves nothing and gives "system error 12345" for code 12345.
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "system error " + std::to_string(code) : s;
}

LocalTime platformLocalTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

namespace {
std::string localeInfo(LCTYPE type) {
  char buf[128];
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
  // GetLocaleInfoA counts the terminator and ends buf with a NUL, so the text is read up to it;
  // zero means failure and gives an empty string.
  return n > 0 ? std::string(buf) : std::string();
}
}  // namespace

RegionalFormats platformRegionalFormats() {
  RegionalFormats r;
  // The short-date format, such as "dd/MM/yyyy" or "M/d/yyyy": its order and separator,
  // with two-digit day and month and a four-digit year.
  std::string shortDate = localeInfo(LOCALE_SSHORTDATE);
  std::string pattern;
  char last = 0;
  for (char c : shortDate) {
    // OR with 0x20 lowers ASCII letters for the test only, so D and M count as d and m.
    char l = static_cast<char>(c | 0x20);
    if (l == 'd' || l == 'm' || l == 'y') {
      // Each run of one letter is written once at a fixed width: d/M/yy gives dd/mm/yyyy and MMMM
      // gives mm; quote characters are dropped and anything else is kept as a separator.
      if (l != last) pattern += l == 'y' ? "yyyy" : std::string(2, l);
      last = l;
    } else if (c != '\'') {
      pattern += c;
      last = 0;
    }
  }
  DateFormat f;
  if (parseDateFormat(pattern, f)) {
    // When parsing fails r.date keeps its default; otherwise the year is four digits whatever the
    // locale's year letters.
    f.fourDigitYear = true;
    r.date = f;
  }
  std::string timeSep = localeInfo(LOCALE_STIME);
  // Only the first character of each separator is kept; an empty answer keeps the default.
  if (!timeSep.empty()) r.timeSeparator = timeSep[0];
  std::string dec = localeInfo(LOCALE_SDECIMAL);
  if (!dec.empty()) r.decimalSeparator = dec[0];
  return r;
}

void platformDebugOutput(std::string_view text) {
  // Copied because a string_view need not end in a NUL, which OutputDebugStringA needs.
  std::string s(text);
  OutputDebugStringA(s.c_str());
}

}  // namespace px::rt
