// The conversions behind the Linux console, for its tests: Windows-1252 to and from a
// character set named as nl_langinfo(CODESET) names it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace px::rt {

// The character set of the locale the environment selects (LC_ALL, LC_CTYPE, LANG).
std::string terminalCharset();
// Windows-1252 text in the charset; `lost` counts the characters it cannot hold ('?').
std::string cp1252ToCharset(std::string_view text, const std::string& charset, size_t& lost);
// Text in the charset as Windows-1252; false, with the reason, when a character has no
// place in Windows-1252 or the bytes are not text of the charset.
bool charsetToCp1252(std::string_view text, const std::string& charset, std::string& out,
                     std::string* why);

}  // namespace px::rt
