// Message boxes on Linux: a question on the terminal, or the box on the debugger output.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/gui/msgbox/msgbox.h"
#include "platform/runtime/debug.h"

namespace px::gui {

int32_t platformMessageBox(const rt::Value& owner, const std::string& caption,
                           const std::string& text, uint32_t style) {
  const bool yesNo = (style & 0xF) == kMbYesNo;
  if (::isatty(0) && ::isatty(1)) {
    std::cout << "[" << caption << "] " << text << (yesNo ? " (s/n) " : " [Invio] ") << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return yesNo ? kIdNo : kIdOk;
    if (!yesNo) return kIdOk;
    return !answer.empty() &&
                   (answer[0] == 's' || answer[0] == 'S' || answer[0] == 'y' || answer[0] == 'Y')
               ? kIdYes
               : kIdNo;
  }
  rt::debugOutput("[" + caption + "] " + text);
  return yesNo ? kIdNo : kIdOk;
}

}  // namespace px::gui
