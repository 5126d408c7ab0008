#include "library/messages/messages.h"

#include <gtest/gtest.h>

#include "platform/gui/msgbox/msgbox.h"
#include "platform/runtime/system.h"
#include "tests/support/capture.h"

namespace px::messages {
namespace {

using rt::Value;

struct Shown {
  Value owner;
  std::string caption, text;
  uint32_t style = 0;
};

// A presenter that records the box and answers a given button.
class Presenter {
 public:
  explicit Presenter(int32_t answer) {
    gui::setPresenter(
        [this, answer](const Value& o, const std::string& c, const std::string& t, uint32_t s) {
          shown = {o, c, t, s};
          return answer;
        });
  }
  ~Presenter() { gui::setPresenter({}); }
  Shown shown;
};

TEST(MessageBoxes, CaptionTextStyleAndAnswer) {
  using Fn = Value (*)(const Value&, const Value&);
  struct Case {
    const char* name;
    Fn fn;
    const char* caption;
    uint32_t style;
    int32_t button;
    Value answer;
  } cases[] = {
      {"Warning", warning, "ATTENZIONE", 48, gui::kIdOk, Value::integer(1)},
      {"Warning2 Yes", warning2, "ATTENZIONE", 52, gui::kIdYes, Value::logic(true)},
      {"Warning2 No", warning2, "ATTENZIONE", 52, gui::kIdNo, Value::logic(false)},
      {"Conferma Yes", conferma, "ATTENZIONE", 36, gui::kIdYes, Value::logic(true)},
      {"Conferma No", conferma, "ATTENZIONE", 36, gui::kIdNo, Value::logic(false)},
      {"Error", error, "ATTENZIONE", 16, gui::kIdOk, Value::integer(1)},
      {"StdMsg", stdMsg, "", 64, gui::kIdOk, Value::integer(1)},
  };
  const Value owner = Value::integer(0x1234);
  for (const Case& c : cases) {
    Presenter p(c.button);
    Value r = c.fn(owner, Value::string("Perch\xE9 \xE0 \xE8 \xF9"));  // "Perché à è ù"
    EXPECT_EQ(p.shown.caption, c.caption) << c.name;
    EXPECT_EQ(p.shown.text, "Perch\xE9 \xE0 \xE8 \xF9") << c.name;
    EXPECT_EQ(p.shown.style, c.style) << c.name;
    EXPECT_EQ(p.shown.owner.asInteger(), 0x1234) << c.name;
    EXPECT_EQ(r.type(), c.answer.type()) << c.name;
    EXPECT_EQ(r.asInteger(), c.answer.asInteger()) << c.name;
    EXPECT_EQ(r.asLogic(), c.answer.asLogic()) << c.name;
    // No text: the box shows an empty text.
    c.fn(Value(), Value());
    EXPECT_EQ(p.shown.text, "") << c.name;
    EXPECT_TRUE(p.shown.owner.isNil());
  }
}

TEST(MessageBoxes, NoAcroHasItsFixedText) {
  Presenter p(gui::kIdOk);
  EXPECT_EQ(noAcro(Value()).asInteger(), 1);
  EXPECT_EQ(p.shown.caption, "ATTENZIONE");
  EXPECT_EQ(p.shown.text, "Installare 'Acrobat Reader' !");
  EXPECT_EQ(p.shown.style, 48u);
}

TEST(MessageBoxes, WithoutATerminalTheSafeButtonIsAnsweredAndTheBoxLogged) {
  // The tests run without a terminal on their standard input. Windows shows real boxes
  // (the message_boxes test drives them).
  if (rt::pathSeparator() == '\\') GTEST_SKIP();
  testing::DebugCapture debug;
  EXPECT_FALSE(conferma(Value(), Value::string("Cancellare?")).asLogic());
  EXPECT_EQ(warning(Value(), Value::string("Attenzione")).asInteger(), 1);
  EXPECT_EQ(debug.lines,
            (std::vector<std::string>{"[ATTENZIONE] Cancellare?", "[ATTENZIONE] Attenzione"}));
}

}  // namespace
}  // namespace px::messages
