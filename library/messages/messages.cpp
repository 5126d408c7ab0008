#include "library/messages/messages.h"

#include <string>

#include "platform/gui/msgbox/msgbox.h"
#include "platform/runtime/numtext.h"

namespace px::messages {

namespace {

constexpr const char* kAttenzione = "ATTENZIONE";

// No value becomes the empty text.
std::string textOf(const rt::Value& text) {
  if (text.isNil()) return {};
  return text.isString() ? text.asString() : rt::toText(text);
}

// A box of the class Box with owner, caption and text, its style replaced, shown modally:
// the code of the button pressed.
template <typename Box>
int32_t show(const rt::Value& owner, const char* caption, const std::string& text, uint32_t style) {
  Box box(owner, caption, text);
  box.Style(style);
  return box.Show();
}

}  // namespace

rt::Value warning(const rt::Value& owner, const rt::Value& text) {
  return rt::Value::integer(show<gui::WarningBox>(owner, kAttenzione, textOf(text), 48));
}

rt::Value warning2(const rt::Value& owner, const rt::Value& text) {
  return rt::Value::logic(show<gui::WarningBox>(owner, kAttenzione, textOf(text), 52) ==
                          gui::kIdYes);
}

rt::Value conferma(const rt::Value& owner, const rt::Value& text) {
  return rt::Value::logic(show<gui::WarningBox>(owner, kAttenzione, textOf(text), 36) ==
                          gui::kIdYes);
}

rt::Value error(const rt::Value& owner, const rt::Value& text) {
  return rt::Value::integer(show<gui::WarningBox>(owner, kAttenzione, textOf(text), 16));
}

rt::Value stdMsg(const rt::Value& owner, const rt::Value& text) {
  return rt::Value::integer(show<gui::TextBox>(owner, "", textOf(text), 64));
}

rt::Value noAcro(const rt::Value& owner) {
  return rt::Value::integer(
      show<gui::WarningBox>(owner, kAttenzione, "Installare 'Acrobat Reader' !", 48));
}

}  // namespace px::messages
