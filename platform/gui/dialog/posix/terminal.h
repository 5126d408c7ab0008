// The terminal front-end of the dialog layer (Linux). A dialog is shown as its caption,
// its fixed texts and its progress bars, written as UTF-8 lines (the texts are converted
// from Windows-1252, CR line breaks become new lines); its enabled buttons are offered as
// numbered choices, answered by number or caption on the input.
//
// Answers given in advance, meant for demos and tests: a comma-separated list of button
// captions (environment variable PX_DIALOG_ANSWERS for the process's application), pressed
// in turn before the input is read. At the end of the input, or on an answer that names
// no enabled button, the last enabled button is pressed: in a dialog whose last button
// leaves it, the program never waits for an input that does not come.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/gui/dialog/dialog.h"

namespace px::gui {

std::unique_ptr<Application> makeTerminalApplication(std::istream& in, std::ostream& out,
                                                     std::string answers);

// Windows-1252 to UTF-8 (the five unassigned bytes become U+FFFD).
std::string utf8FromWindows1252(std::string_view text);

}  // namespace px::gui
