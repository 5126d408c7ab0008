// upvesk_probe: looks at the update dialog of a running upvesk.exe from outside, as the
// Windows tests of the real program need, and holds files open like another program.
//
//   upvesk_probe wait <caption> <seconds> [<NO caption>]
//       waits for the visible dialog with this caption (and, when given, for its NO
//       button to read that caption and be enabled), then prints its state; exit 1 when
//       it does not come in time.
//   upvesk_probe gone <caption> <seconds>
//       waits until no visible dialog has this caption; exit 1 when one is still there.
//   upvesk_probe hold <file> <ready file> <stop file> <seconds>
//       opens the file without sharing, creates the ready file, and keeps the file open
//       until the stop file exists (or the time is up).
//   upvesk_probe launch <program> <parameter text>
//       starts the program as the host does, with the command line
//       '<program> <parameter text>' (the path without quotes, one blank), waits for it to
//       end and answers its exit status.
//   upvesk_probe template <program>
//       prints the dialog template "UPG" and the application manifest of the program.
//
// The state is printed one item a line; texts with CR as "\r", other bytes outside
// printable ASCII as "\xHH" (the dialog's texts are Windows-1252).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string textOf(HWND w) {
  char buf[1024] = {0};
  LRESULT n = SendMessageA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

HWND findDialog(const std::string& caption) {
  HWND w = FindWindowA("#32770", caption.c_str());
  return w && IsWindowVisible(w) ? w : nullptr;
}

void printRect(const char* name, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  std::printf("%s=%ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
}

void printState(HWND dlg) {
  HWND ft1 = GetDlgItem(dlg, 100), si = GetDlgItem(dlg, 101), no = GetDlgItem(dlg, 102),
       bar = GetDlgItem(dlg, 103);
  std::printf("caption=%s\n", escaped(textOf(dlg)).c_str());
  std::printf("ft1=%s\n", escaped(textOf(ft1)).c_str());
  std::printf("si=%d %s\n", IsWindowEnabled(si) ? 1 : 0, escaped(textOf(si)).c_str());
  std::printf("no=%d %s\n", IsWindowEnabled(no) ? 1 : 0, escaped(textOf(no)).c_str());
  char cls[64] = {0};
  GetClassNameA(bar, cls, sizeof cls);
  std::printf("pbar=%s %ld %ld %ld style %08lX\n", cls,
              static_cast<long>(SendMessageA(bar, PBM_GETPOS, 0, 0)),
              static_cast<long>(SendMessageA(bar, PBM_GETRANGE, TRUE, 0)),
              static_cast<long>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0)),
              static_cast<unsigned long>(GetWindowLongA(bar, GWL_STYLE)));
  std::printf("style=%08lX\n", static_cast<unsigned long>(GetWindowLongA(dlg, GWL_STYLE)));
  printRect("rect", dlg);
  printRect("rect_si", si);
  printRect("rect_no", no);
  std::fflush(stdout);
}

int wait(const std::string& caption, int seconds, const char* noCaption) {
  DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (HWND dlg = findDialog(caption)) {
      HWND no = GetDlgItem(dlg, 102);
      if (!noCaption || (IsWindowEnabled(no) && textOf(no) == noCaption)) {
        printState(dlg);
        return 0;
      }
    }
    if (static_cast<LONG>(GetTickCount() - end) > 0) break;
    Sleep(50);
  }
  std::printf("no dialog \"%s\"%s%s in %d s\n", caption.c_str(),
              noCaption ? " with NO reading " : "", noCaption ? noCaption : "", seconds);
  if (HWND dlg = findDialog(caption)) printState(dlg);
  return 1;
}

int gone(const std::string& caption, int seconds) {
  DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  while (findDialog(caption)) {
    if (static_cast<LONG>(GetTickCount() - end) > 0) {
      std::printf("dialog \"%s\" still there after %d s\n", caption.c_str(), seconds);
      return 1;
    }
    Sleep(50);
  }
  return 0;
}

bool existsFile(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int hold(const char* file, const char* ready, const char* stop, int seconds) {
  HANDLE h = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s (error %lu)\n", file, GetLastError());
    return 1;
  }
  HANDLE r = CreateFileA(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(r);
  DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  while (!existsFile(stop) && static_cast<LONG>(GetTickCount() - end) <= 0)
    Sleep(50);
  CloseHandle(h);
  return 0;
}

int launch(const std::string& program, const std::string& parameters) {
  std::string line = program + " " + parameters;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    std::printf("cannot start %s (error %lu)\n", program.c_str(), GetLastError());
    return 255;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Readers of the extended dialog template.
struct Reader {
  const BYTE* p;
  const BYTE* end;
  bool ok = true;
  template <class T>
  T get() {
    T v{};
    if (p + sizeof(T) > end) {
      ok = false;
      return v;
    }
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  // A string or ordinal field: 0 (none), 0xFFFF + ordinal, or a zero-ended UTF-16 text
  // (printed as Windows-1252).
  std::string field() {
    WORD first = get<WORD>();
    if (first == 0) return "";
    if (first == 0xFFFF) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%u", get<WORD>());
      return buf;
    }
    std::wstring w(1, static_cast<wchar_t>(first));
    for (WORD c; ok && (c = get<WORD>()) != 0;)
      w += static_cast<wchar_t>(c);
    char buf[512] = {0};
    WideCharToMultiByte(1252, 0, w.c_str(), static_cast<int>(w.size()), buf, sizeof buf - 1,
                        nullptr, nullptr);
    return buf;
  }
  void align4(const BYTE* base) {
    while ((p - base) % 4)
      ++p;
  }
};

int printTemplate(const char* program) {
  HMODULE m = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    std::printf("cannot load %s\n", program);
    return 1;
  }
  HRSRC res = FindResourceA(m, "UPG", MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (!res) {
    std::printf("no dialog UPG\n");
    return 1;
  }
  const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(m, res)));
  Reader r{base, base + SizeofResource(m, res)};
  WORD version = r.get<WORD>(), signature = r.get<WORD>();
  DWORD help = r.get<DWORD>(), exStyle = r.get<DWORD>(), style = r.get<DWORD>();
  WORD count = r.get<WORD>();
  short x = r.get<short>(), y = r.get<short>(), cx = r.get<short>(), cy = r.get<short>();
  std::string menu = r.field(), cls = r.field(), title = r.field();
  std::printf("dialog version=%u signature=%04X help=%lu exstyle=%08lX style=%08lX\n", version,
              signature, help, exStyle, style);
  std::printf("dialog at=%d,%d size=%dx%d menu=[%s] class=[%s] caption=[%s]\n", x, y, cx, cy,
              menu.c_str(), cls.c_str(), escaped(title).c_str());
  if (style & DS_SETFONT) {
    WORD points = r.get<WORD>(), weight = r.get<WORD>();
    BYTE italic = r.get<BYTE>(), charset = r.get<BYTE>();
    std::string face = r.field();
    std::printf("font points=%u weight=%u italic=%u charset=%u face=[%s]\n", points, weight, italic,
                charset, face.c_str());
  }
  for (int i = 0; i < count && r.ok; ++i) {
    r.align4(base);
    DWORD chelp = r.get<DWORD>(), cex = r.get<DWORD>(), cstyle = r.get<DWORD>();
    short a = r.get<short>(), b = r.get<short>(), w = r.get<short>(), h = r.get<short>();
    DWORD id = r.get<DWORD>();
    std::string ccls = r.field(), text = r.field();
    WORD extra = r.get<WORD>();
    r.p += extra;
    std::printf(
        "control id=%lu class=[%s] style=%08lX exstyle=%08lX help=%lu at=%d,%d size=%dx%d "
        "text=[%s]\n",
        id, ccls.c_str(), cstyle, cex, chelp, a, b, w, h, escaped(text).c_str());
  }
  if (!r.ok) std::printf("template cut short\n");
  HRSRC man = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  if (man) {
    const char* text = static_cast<const char*>(LockResource(LoadResource(m, man)));
    std::string s(text, SizeofResource(m, man));
    bool v6 = s.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
              s.find("version=\"6.0.0.0\"") != std::string::npos;
    std::printf("manifest common-controls-6=%d\n", v6 ? 1 : 0);
  } else {
    std::printf("manifest none\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "wait" && (argc == 4 || argc == 5))
    return wait(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : nullptr);
  if (cmd == "gone" && argc == 4) return gone(argv[2], std::atoi(argv[3]));
  if (cmd == "hold" && argc == 6) return hold(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  if (cmd == "launch" && argc == 4) return launch(argv[2], argv[3]);
  if (cmd == "template" && argc == 3) return printTemplate(argv[2]);
  std::fprintf(stderr, "usage: upvesk_probe wait|gone|hold|launch|template ...\n");
  return 2;
}
