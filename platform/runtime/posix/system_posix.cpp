// Process and system services on Linux.
#include <time.h>
#include <unistd.h>

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/system.h"

namespace px::rt {

char pathSeparator() {
  return '/';
}

std::string commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program path in double quotes when it holds a blank; each argument after one
  // blank, as it is.
  std::string out, arg;
  bool first = true;
  auto flushArg = [&] {
    if (first && arg.find(' ') != std::string::npos)
      out += '"' + arg + '"';
    else
      out += (first ? "" : " ") + arg;
    first = false;
    arg.clear();
  };
  for (char c : raw) {
    if (c == '\0')
      flushArg();
    else
      arg += c;
  }
  if (!arg.empty()) flushArg();
  return out;
}

std::string executablePath() {
  // Read once: the program a process runs does not change, and every log line asks.
  static const std::string path = [] {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }();
  return path;
}

std::string executableDirectory() {
  std::string p = executablePath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(0, slash + 1);
}

std::optional<std::string> environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

RegistryRead registryReadLocalMachine(const std::string&, const std::string&, size_t) {
  return {};  // Linux has no registry
}

std::string systemDirectory() {
  return {};
}

void sleepMilliseconds(uint32_t ms) {
  struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

uint64_t monotonicMilliseconds() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

uint32_t processId() {
  return static_cast<uint32_t>(::getpid());
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return path;
  std::string p = path;
  while (p.size() >= 2 && p[0] == '.' && p[1] == '/')
    p.erase(0, 2);
  if (p == ".") p.clear();
  std::string dir = buf;
  if (dir.back() != '/') dir += '/';
  return dir + p;
}

std::string osErrorText(int code) {
  char buf[256];
  // The GNU strerror_r, which answers its text (perhaps not in buf).
  return ::strerror_r(code, buf, sizeof buf);
}

LocalTime platformLocalTime() {
  time_t now = ::time(nullptr);
  struct tm t;
  ::localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

RegionalFormats platformRegionalFormats() {
  RegionalFormats r;
  // The locale of the environment, read without changing the process's own locale.
  locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return r;
  std::string dfmt = ::nl_langinfo_l(D_FMT, loc);
  std::string tfmt = ::nl_langinfo_l(T_FMT, loc);
  std::string radix = ::nl_langinfo_l(RADIXCHAR, loc);
  ::freelocale(loc);
  // D_FMT such as "%d/%m/%Y", "%m/%d/%y", "%Y-%m-%d", or "%D" (= %m/%d/%y).
  if (dfmt == "%D") dfmt = "%m/%d/%y";
  if (dfmt == "%F") dfmt = "%Y-%m-%d";
  std::string pattern;
  for (size_t i = 0; i < dfmt.size(); ++i) {
    if (dfmt[i] == '%' && i + 1 < dfmt.size()) {
      char c = dfmt[++i];
      if (c == 'e' || c == 'd')
        pattern += "dd";
      else if (c == 'm')
        pattern += "mm";
      else if (c == 'y' || c == 'Y')
        pattern += "yyyy";
    } else {
      pattern += dfmt[i];
    }
  }
  DateFormat f;
  if (parseDateFormat(pattern, f)) {
    f.fourDigitYear = true;
    r.date = f;
  }
  // The time separator: the first character between two conversions of T_FMT.
  if (tfmt == "%T" || tfmt.empty()) tfmt = "%H:%M:%S";
  for (size_t i = 0; i + 1 < tfmt.size(); ++i) {
    if (tfmt[i] == '%') {
      size_t j = i + 2;
      if (j < tfmt.size() && tfmt[j] != '%' && tfmt[j] != ' ') {
        r.timeSeparator = tfmt[j];
        break;
      }
    }
  }
  if (radix == "," || radix == ".") r.decimalSeparator = radix[0];
  return r;
}

void platformDebugOutput(std::string_view text) {
  static const char* path = std::getenv("PELMARX_DEBUG_LOG");
  std::string line = "[pelmarx] " + std::string(text) + "\n";
  if (path && *path) {
    if (FILE* f = std::fopen(path, "ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace px::rt
