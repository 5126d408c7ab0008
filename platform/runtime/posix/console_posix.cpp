// The tool's text on Linux: converted to the character set of the locale, read from the
// environment (newlocale, without touching the process's own locale).
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime/charset.h"
#include "platform/runtime/console.h"
#include "platform/runtime/posix/console_posix.h"

namespace px::rt {
namespace {

OutputCharset theCharset = OutputCharset::Automatic;

bool isUtf8Name(const std::string& name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return n == "UTF8";
}

// iconv in one direction, with a fallback character for what the target cannot hold.
// Answers false when iconv does not know either set.
bool convert(std::string_view text, const std::string& to, const std::string& from,
             std::string& out, size_t& lost) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  lost = 0;
  char buf[256];
  size_t i = 0;
  while (i < text.size()) {
    char* in = const_cast<char*>(text.data() + i);
    size_t inLeft = text.size() - i;
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    i = text.size() - inLeft;
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: a character the target has no place for, or an incomplete one.
      out += '?';
      ++lost;
      ++i;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::string terminalCharset() {
  locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";  // an unknown locale: C's
  std::string name = nl_langinfo_l(CODESET, l);
  freelocale(l);
  return name;
}

std::string cp1252ToCharset(std::string_view text, const std::string& charset, size_t& lost) {
  lost = 0;
  if (isUtf8Name(charset)) return cp1252ToUtf8(text);
  if (!hasNonAscii(text)) return std::string(text);
  std::string out;
  if (convert(text, charset, "WINDOWS-1252", out, lost)) return out;
  // A set iconv does not know: ASCII as it is, the rest shown as '?'.
  out.assign(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?', ++lost;
  return out;
}

bool charsetToCp1252(std::string_view text, const std::string& charset, std::string& out,
                     std::string* why) {
  if (!hasNonAscii(text)) {
    out.assign(text);
    return true;
  }
  if (isUtf8Name(charset)) {
    Utf8Refusal r;
    if (utf8ToCp1252(text, out, &r)) return true;
    if (why)
      *why = r.what +
             (r.what.find("not UTF-8") == std::string::npos ? " has no place in Windows-1252" : "");
    return false;
  }
  size_t lost = 0;
  if (!convert(text, "WINDOWS-1252", charset, out, lost)) {
    if (why) *why = "the terminal's character set " + charset + " is not known to iconv";
    return false;
  }
  if (lost == 0) return true;
  if (why) *why = "a character of " + charset + " that has no place in Windows-1252";
  return false;
}

void setOutputCharset(OutputCharset charset) {
  theCharset = charset;
}

OutputCharset outputCharset() {
  return theCharset;
}

size_t writeText(std::FILE* stream, std::string_view text) {
  size_t lost = 0;
  if (theCharset == OutputCharset::Stored) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return 0;
  }
  static const std::string charset = terminalCharset();
  std::string shown = cp1252ToCharset(text, charset, lost);
  std::fwrite(shown.data(), 1, shown.size(), stream);
  return lost;
}

std::string outputCharsetName(std::FILE*) {
  if (theCharset == OutputCharset::Stored) return "Windows-1252 (as stored)";
  return terminalCharset();
}

bool argumentToCp1252(std::string_view argument, std::string& out, std::string* why) {
  return charsetToCp1252(argument, terminalCharset(), out, why);
}

}  // namespace px::rt
