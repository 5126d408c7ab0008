// The tool's text on Windows: a console gets it through WriteConsoleW (every character
// shows, whatever the console's code page: 850 in Italy); a stream redirected to a file or a
// pipe gets the bytes as stored, unless the terminal's charset is forced, which converts
// to the console's output code page (the OEM code page without a console). Arguments come
// in the ANSI code page and are converted through UTF-16.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/runtime/console.h"

namespace px::rt {
namespace {

OutputCharset theCharset = OutputCharset::Automatic;

std::wstring toWide(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

// The console behind a standard stream; nullptr when the stream is redirected.
HANDLE consoleOf(std::FILE* stream) {
  HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR ||
      !GetConsoleMode(h, &mode))
    return nullptr;
  return h;
}

UINT consoleCodePage() {
  UINT cp = GetConsoleOutputCP();
  return cp ? cp : GetOEMCP();
}

}  // namespace

void setOutputCharset(OutputCharset charset) {
  theCharset = charset;
}

OutputCharset outputCharset() {
  return theCharset;
}

size_t writeText(std::FILE* stream, std::string_view text) {
  if (theCharset != OutputCharset::Stored) {
    if (HANDLE h = consoleOf(stream)) {
      std::wstring w = toWide(text, 1252);
      std::fflush(stream);  // what the C stream holds comes first
      DWORD written = 0;
      if (w.empty() || WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr))
        return 0;
    } else if (theCharset == OutputCharset::Terminal) {
      std::wstring w = toWide(text, 1252);
      UINT cp = consoleCodePage();
      std::string out;
      size_t lost = 0;
      // Character by character, to count what the code page cannot hold.
      for (wchar_t c : w) {
        char b[8];
        BOOL usedDefault = FALSE;
        int k = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &c, 1, b, sizeof b, "?",
                                    cp == CP_UTF8 ? nullptr : &usedDefault);
        if (k <= 0) b[0] = '?', k = 1, usedDefault = TRUE;
        lost += usedDefault ? 1 : 0;
        out.append(b, static_cast<size_t>(k));
      }
      std::fwrite(out.data(), 1, out.size(), stream);
      return lost;
    }
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  return 0;
}

std::string outputCharsetName(std::FILE* stream) {
  if (theCharset != OutputCharset::Stored) {
    if (consoleOf(stream)) return "the console's (wide characters)";
    if (theCharset == OutputCharset::Terminal)
      return "code page " + std::to_string(consoleCodePage());
  }
  return "Windows-1252 (as stored)";
}

bool argumentToCp1252(std::string_view argument, std::string& out, std::string* why) {
  // The argument as typed is among the wide arguments of the command line: the ANSI one
  // may already have lost a character (a best fit, or '?'). Found by its ANSI form.
  std::wstring wide = toWide(argument, CP_ACP);
  int n = 0;
  if (LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 0; i < n; ++i) {
      int len = WideCharToMultiByte(CP_ACP, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
      std::string ansi(static_cast<size_t>(len > 0 ? len - 1 : 0), '\0');
      if (len > 1) WideCharToMultiByte(CP_ACP, 0, args[i], -1, ansi.data(), len, nullptr, nullptr);
      if (ansi == argument) {
        wide = args[i];
        break;
      }
    }
    LocalFree(args);
  }
  out.clear();
  for (wchar_t c : wide) {
    char b[4];
    BOOL usedDefault = FALSE;
    int k = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &c, 1, b, sizeof b, "?", &usedDefault);
    if (k != 1 || usedDefault) {
      if (why) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        *why = std::string(code) + " has no place in Windows-1252";
      }
      return false;
    }
    out += b[0];
  }
  return true;
}

}  // namespace px::rt
