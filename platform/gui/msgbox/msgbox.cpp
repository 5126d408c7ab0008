/*
 * Routes showMessageBox through a process-wide presenter when the host has set one, and to the
 * platform's box otherwise.
 */
#include "platform/gui/msgbox/msgbox.h"

namespace px::gui {

namespace {
Presenter& presenter() {
  static Presenter p;
  return p;
}
}  // namespace

void setPresenter(Presenter p) {
  presenter() = std::move(p);
}

int32_t showMessageBox(const rt::Value& owner, const std::string& caption, const std::string& text,
                       uint32_t style) {
  // An empty std::function tests false, so setPresenter with an empty presenter falls back to the
  // platform's box.
  if (presenter()) return presenter()(owner, caption, text, style);
  return platformMessageBox(owner, caption, text, style);
}

}  // namespace px::gui
