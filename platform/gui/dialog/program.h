// Where a GUI program's parameters start in its command line, by platform.
//
// Windows: the command line holds the executable's path, ending in ".exe", one separator
// character and the parameter text (the program itself finds ".exe").
// Linux: the command line is the program path, one blank and the parameter text (the
// program's arguments joined by one blank, as they are: no quotes added).
#pragma once

namespace px::gui {

enum class ParameterRule {
  AfterExe,          // after the first ".exe" and the one character that follows it
  AfterProgramPath,  // after the first word (quoted or not) and one blank
};

ParameterRule parameterRule();

}  // namespace px::gui
