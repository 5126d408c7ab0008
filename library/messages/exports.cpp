// The message-box exports, and the host's presenter of message boxes.
#include "library/frame/guard.h"
#include "library/frame/handles.h"
#include "library/frame/startup.h"
#include "library/messages/messages.h"
#include "pelmarx.h"
#include "platform/gui/msgbox/msgbox.h"
#include "platform/runtime/numtext.h"

namespace {

// The text of a box: no value is the empty text, a value other than a text its text form.
std::string textOf(const px::rt::Value& text) {
  if (text.isNil()) return {};
  return text.isString() ? text.asString() : px::rt::toText(text);
}

// A box that answers the code of the button pressed, as a value.
template <typename F>
PxValue* box(const char* name, const PxValue* owner, const PxValue* text, F&& f) {
  return px::frame::entry(name, static_cast<PxValue*>(nullptr), [&] {
    const int32_t code = f(px::frame::valueOf(owner, name), textOf(px::frame::valueOf(text, name)));
    return px::frame::newHandle(px::rt::Value::integer(code));
  });
}

// A yes/no box: 1 for Yes.
template <typename F>
int32_t question(const char* name, const PxValue* owner, const PxValue* text, F&& f) {
  return px::frame::entry(name, int32_t{0}, [&] {
    return f(px::frame::valueOf(owner, name), textOf(px::frame::valueOf(text, name))) ? 1 : 0;
  });
}

}  // namespace

extern "C" {

PELMARX_API PxValue* PELMARX_CALL Warning(const PxValue* owner, const PxValue* text) {
  return box("Warning", owner, text, px::messages::warning);
}
PELMARX_API int32_t PELMARX_CALL Warning2(const PxValue* owner, const PxValue* text) {
  return question("Warning2", owner, text, px::messages::warning2);
}
PELMARX_API int32_t PELMARX_CALL Conferma(const PxValue* owner, const PxValue* text) {
  return question("Conferma", owner, text, px::messages::conferma);
}
PELMARX_API PxValue* PELMARX_CALL Error(const PxValue* owner, const PxValue* text) {
  return box("Error", owner, text, px::messages::error);
}
PELMARX_API PxValue* PELMARX_CALL StdMsg(const PxValue* owner, const PxValue* text) {
  return box("StdMsg", owner, text, px::messages::stdMsg);
}
PELMARX_API PxValue* PELMARX_CALL NoAcro(const PxValue* owner) {
  return box("NoAcro", owner, nullptr,
             [](const px::rt::Value& o, std::string_view) { return px::messages::noAcro(o); });
}

PELMARX_API void PELMARX_CALL px_set_message_presenter(PxMessagePresenter presenter,
                                                       void* ctx) try {
  if (!presenter) {
    px::gui::setPresenter({});
    return;
  }
  px::gui::setPresenter([presenter, ctx](const px::rt::Value& owner, const std::string& caption,
                                         const std::string& text, uint32_t style) {
    PxValue* h = px::frame::newHandle(owner);
    int32_t code = presenter(ctx, h, caption.c_str(), text.c_str(), style);
    px::frame::takeHandle(h);
    return code;
  });
}
PX_GUARD_END_VOID

}  // extern "C"
