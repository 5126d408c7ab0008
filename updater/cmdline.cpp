/*
 * Finds where the updater's parameter text starts in a command line, then cuts that text at each
 * "*" into Loc, Old, Lic, TagA and TagB; splitParameters takes parameterText's result.
 */
#include "updater/cmdline.h"

namespace px::upd {

std::string parameterText(std::string_view line, gui::ParameterRule rule) {
  size_t start;
  if (rule == gui::ParameterRule::AfterExe) {
    size_t p = line.find(".exe");
    // p + 5 skips ".exe" and the one character after it, a blank or a closing quote; with no
    // ".exe" the text starts at the line's fifth character.
    start = p == std::string_view::npos ? 4 : p + 5;
  } else if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    // close + 2 skips the closing quote and the blank after it; an unclosed quote gives an empty
    // text.
    start = close == std::string_view::npos ? line.size() : close + 2;
  } else {
    size_t blank = line.find(' ');
    start = blank == std::string_view::npos ? line.size() : blank + 1;
  }
  return start < line.size() ? std::string(line.substr(start)) : std::string();
}

Parameters splitParameters(std::string_view text) {
  Parameters out;
  size_t pos = 0;  // characters consumed: up to and including the last "*" taken
  int k = 0;
  while (pos < text.size()) {
    size_t star = text.find('*', pos);
    if (star == std::string_view::npos) {
      out.tagB = text.substr(pos);
      break;
    }
    std::string field(text.substr(pos, star - pos));
    // Field k goes to its member: the first field is Loc, then k 2, 3 and 4 fill Old, Lic and
    // TagA, and higher k are dropped. For example "a*b*c" gives Loc "a", Old "b" and TagB "c".
    if (pos == 0) {
      out.loc = std::move(field);
      k = 2;
    } else {
      if (k == 2)
        out.old = std::move(field);
      else if (k == 3)
        out.lic = std::move(field);
      else if (k == 4)
        out.tagA = std::move(field);
      ++k;
    }
    pos = star + 1;
  }
  return out;
}

}  // namespace px::upd
