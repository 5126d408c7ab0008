// The message boxes of the GUI layer: a modal box with an owner, a caption, a text and a
// Windows message-box style, answering the code of the button pressed (1 OK, 6 Yes, 7 No).
// A presenter installed by the host replaces the platform's boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/value.h"

namespace px::gui {

enum : int32_t { kIdOk = 1, kIdYes = 6, kIdNo = 7 };
enum : uint32_t { kMbYesNo = 4 };

using Presenter = std::function<int32_t(const rt::Value& owner, const std::string& caption,
                                        const std::string& text, uint32_t style)>;
// Installs a presenter; an empty one restores the platform's boxes.
void setPresenter(Presenter p);

// Shows the box through the presenter, or the platform's box.
int32_t showMessageBox(const rt::Value& owner, const std::string& caption, const std::string& text,
                       uint32_t style);

// The platform's box. Windows: MessageBoxA, owned by the window the owner value holds (a
// pointer or an integer); Linux: asks on the terminal when standard input and output are
// one, otherwise writes the box to the debugger output and answers the safe button (No for
// a yes/no question, else OK).
int32_t platformMessageBox(const rt::Value& owner, const std::string& caption,
                           const std::string& text, uint32_t style);

}  // namespace px::gui
