// Text of the system (Windows-1252) on the standard streams of a tool, as the operator reads
// it, and the tool's command-line arguments in Windows-1252. One implementation per platform:
//   Linux:   output converted to the character set of the locale (LC_ALL, LC_CTYPE, LANG),
//            by the runtime's own table for UTF-8 and by iconv for any other set; arguments
//            converted from that set.
//   Windows: a console gets the text through the wide console API (every character shows,
//            whatever the console's code page); a stream redirected to a file or a pipe gets
//            the bytes as stored; arguments converted from the ANSI code page.
// Not thread-safe: a tool writes from one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace px::rt {

enum class OutputCharset {
  Automatic,  // the platform's choice above
  Stored,     // the bytes as stored (Windows-1252), whatever the stream leads to
  Terminal,   // converted for the terminal or console, even when redirected
};
void setOutputCharset(OutputCharset charset);
OutputCharset outputCharset();

// Writes Windows-1252 text to stdout or stderr under the charset in force. Answers the
// count of characters the stream's character set cannot show, written as '?'.
size_t writeText(std::FILE* stream, std::string_view text);

// The character set that text written to the stream ends up in, for messages ("UTF-8",
// "ANSI_X3.4-1968", "the console's (wide characters)", "Windows-1252 (as stored)").
std::string outputCharsetName(std::FILE* stream);

// A command-line argument (or a path as the platform hands it over) in Windows-1252. False
// when it holds a character Windows-1252 has no place for, or bytes that are not text of the
// platform's character set; `why` then says which.
bool argumentToCp1252(std::string_view argument, std::string& out, std::string* why = nullptr);

}  // namespace px::rt
