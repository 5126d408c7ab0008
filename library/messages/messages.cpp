#include "library/messages/messages.h"

#include <string>

#include "platform/gui/msgbox/msgbox.h"

namespace px::messages {

namespace {

constexpr const char* kAttenzione = "ATTENZIONE";

// A box of the class Box with owner, caption and text, its style replaced, shown modally:
// the code of the button pressed.
template <typename Box>
int32_t show(const rt::Value& owner, const char* caption, std::string_view text, uint32_t style) {
  Box box(owner, caption, std::string(text));
  box.Style(style);
  return box.Show();
}

}  // namespace

int32_t warning(const rt::Value& owner, std::string_view text) {
  return show<gui::WarningBox>(owner, kAttenzione, text, 48);
}

bool warning2(const rt::Value& owner, std::string_view text) {
  return show<gui::WarningBox>(owner, kAttenzione, text, 52) == gui::kIdYes;
}

bool conferma(const rt::Value& owner, std::string_view text) {
  return show<gui::WarningBox>(owner, kAttenzione, text, 36) == gui::kIdYes;
}

int32_t error(const rt::Value& owner, std::string_view text) {
  return show<gui::WarningBox>(owner, kAttenzione, text, 16);
}

int32_t stdMsg(const rt::Value& owner, std::string_view text) {
  return show<gui::TextBox>(owner, "", text, 64);
}

int32_t noAcro(const rt::Value& owner) {
  return show<gui::WarningBox>(owner, kAttenzione, "Installare 'Acrobat Reader' !", 48);
}

}  // namespace px::messages
