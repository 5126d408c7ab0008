// The message boxes of the GUI layer: a modal box with an owner, a caption, a text and a
// Windows message-box style, answering the code of the button pressed (1 OK, 6 Yes, 7 No).
// A presenter installed by the host replaces the platform's boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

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

// The two message-box classes of the GUI layer. A box is made with its owner, caption and
// text, in that order; Style replaces the class's own style; Show shows it modally and
// answers the code of the button pressed.
class ModalBox {
 public:
  ModalBox(const rt::Value& owner, std::string caption, std::string text, uint32_t style)
      : owner_(owner), caption_(std::move(caption)), text_(std::move(text)), style_(style) {}
  uint32_t Style() const { return style_; }
  void Style(uint32_t style) { style_ = style; }
  int32_t Show() const { return showMessageBox(owner_, caption_, text_, style_); }

 private:
  rt::Value owner_;
  std::string caption_;
  std::string text_;
  uint32_t style_;
};

// A warning: exclamation icon and OK button unless its style is replaced.
class WarningBox : public ModalBox {
 public:
  WarningBox(const rt::Value& owner, std::string caption, std::string text)
      : ModalBox(owner, std::move(caption), std::move(text), 48) {}
};

// A plain text: OK button alone unless its style is replaced.
class TextBox : public ModalBox {
 public:
  TextBox(const rt::Value& owner, std::string caption, std::string text)
      : ModalBox(owner, std::move(caption), std::move(text), 0) {}
};

// The platform's box. Windows: MessageBoxA, owned by the window the owner value holds (a
// pointer or an integer); Linux: asks on the terminal when standard input and output are
// one, otherwise writes the box to the debugger output and answers the safe button (No for
// a yes/no question, else OK).
int32_t platformMessageBox(const rt::Value& owner, const std::string& caption,
                           const std::string& text, uint32_t style);

}  // namespace px::gui
