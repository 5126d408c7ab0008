// The updater's command line: where its parameter text starts, and how the text splits
// into the five fields Loc, Old, Lic, TagA and TagB, separated by "*".
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/dialog/program.h"

namespace px::upd {

struct Parameters {
  std::string loc;   // the local program directory, exactly as passed
  std::string old;   // the release installed there
  std::string lic;   // the release to install
  std::string tagA;  // caller tags, only written into the log
  std::string tagB;
  bool operator==(const Parameters&) const = default;
};

// The parameter text of a command line.
// AfterExe: from the second character after the first ".exe" (case-sensitive); from the
// fifth character of the line when ".exe" does not occur.
// AfterProgramPath: after the first word (a quoted word up to its closing quote) and one
// blank.
// Either way the text is empty when the line ends first.
std::string parameterText(std::string_view commandLine, gui::ParameterRule rule);

// Splits the parameter text: the text before the first "*" is Loc; the middle fields go
// in turn to Old, Lic and TagA, later middle fields are dropped; the text after the last
// "*" is TagB (empty when the text ends with "*"). A text without "*" is all TagB.
Parameters splitParameters(std::string_view text);

}  // namespace px::upd
