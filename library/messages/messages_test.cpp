/*
 * Tests the message boxes by swapping the GUI presenter for one that records the owner, caption,
 * text and style of the last box and answers a chosen button code. Each box is driven through its
 * C export as the host calls it. The tests check the caption and style, the answer (an integer
 * value, or 1 or 0 for the questions) and how a missing or numeric text is turned into text. A
 * Presenter must be alive for the whole call, and its destructor restores the default presenter.
 */
#include "library/messages/messages.h"

#include <gtest/gtest.h>

#include "library/frame/handles.h"
#include "pelmarx.h"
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
  // The lambda writes into this object, so the Presenter must outlive every box shown while it is
  // installed; moving or copying it would leave the presenter pointing at the old object.
  explicit Presenter(int32_t answer) {
    gui::setPresenter(
        [this, answer](const Value& o, const std::string& c, const std::string& t, uint32_t s) {
          // Each box overwrites the record, so a check sees only the most recent box.
          shown = {o, c, t, s};
          return answer;
        });
  }
  // The empty presenter puts back the default behaviour for later tests, including the no-terminal
  // fallback.
  ~Presenter() { gui::setPresenter({}); }
  Shown shown;
};

TEST(MessageBoxes, CaptionTextStyleAndAnswer) {
  // Each box through its export, as the host calls it: a box answers the button's code as
  // an integer value, a question 1 for Yes and 0 otherwise.
  using Fn = Value (*)(const PxValue*, const PxValue*);
  struct Case {
    const char* name;
    Fn fn;
    const char* caption;
    uint32_t style;
    int32_t button;
    Value answer;
  } cases[] = {
      {"Warning",
       [](const PxValue* o, const PxValue* t) { return frame::takeHandle(Warning(o, t)); },
       "ATTENZIONE", 48, gui::kIdOk, Value::integer(1)},
      {"Warning2 Yes",
       [](const PxValue* o, const PxValue* t) { return Value::integer(Warning2(o, t)); },
       "ATTENZIONE", 52, gui::kIdYes, Value::integer(1)},
      {"Warning2 No",
       [](const PxValue* o, const PxValue* t) { return Value::integer(Warning2(o, t)); },
       "ATTENZIONE", 52, gui::kIdNo, Value::integer(0)},
      {"Conferma Yes",
       [](const PxValue* o, const PxValue* t) { return Value::integer(Conferma(o, t)); },
       "ATTENZIONE", 36, gui::kIdYes, Value::integer(1)},
      {"Conferma No",
       [](const PxValue* o, const PxValue* t) { return Value::integer(Conferma(o, t)); },
       "ATTENZIONE", 36, gui::kIdNo, Value::integer(0)},
      {"Error", [](const PxValue* o, const PxValue* t) { return frame::takeHandle(Error(o, t)); },
       "ATTENZIONE", 16, gui::kIdOk, Value::integer(1)},
      {"StdMsg", [](const PxValue* o, const PxValue* t) { return frame::takeHandle(StdMsg(o, t)); },
       "", 64, gui::kIdOk, Value::integer(1)},
  };
  // The owner value 0x1234 should reach the presenter unchanged, which is what the owner check
  // verifies.
  PxValue* owner = frame::newHandle(Value::integer(0x1234));
  PxValue* text = frame::newHandle(Value::string("Perch\xE9 \xE0 \xE8 \xF9"));  // "Perché à è ù"
  PxValue* number = frame::newHandle(Value::integer(42));
  for (const Case& c : cases) {
    Presenter p(c.button);
    Value r = c.fn(owner, text);
    EXPECT_EQ(p.shown.caption, c.caption) << c.name;
    EXPECT_EQ(p.shown.text, "Perch\xE9 \xE0 \xE8 \xF9") << c.name;
    EXPECT_EQ(p.shown.style, c.style) << c.name;
    EXPECT_EQ(p.shown.owner.asInteger(), 0x1234) << c.name;
    EXPECT_EQ(r.type(), c.answer.type()) << c.name;
    EXPECT_EQ(r.asInteger(), c.answer.asInteger()) << c.name;
    // No text: the box shows an empty text; a number, its text form (ten wide).
    c.fn(nullptr, nullptr);
    // Null handles give an empty text and a nil owner.
    EXPECT_EQ(p.shown.text, "") << c.name;
    EXPECT_TRUE(p.shown.owner.isNil());
    // The number goes through toText, which pads it to ten wide: eight blanks, then "42".
    c.fn(nullptr, number);
    EXPECT_EQ(p.shown.text, "        42") << c.name;
  }
  // takeHandle releases each handle made by newHandle above.
  for (PxValue* v : {owner, text, number})
    frame::takeHandle(v);
}

TEST(MessageBoxes, TheQuestionsAnswerTrueForYesOnly) {
  for (int32_t button : {gui::kIdYes, gui::kIdNo, gui::kIdOk}) {
    Presenter p(button);
    // An OK answer counts as not Yes, the same as No.
    EXPECT_EQ(warning2(Value(), "?"), button == gui::kIdYes) << button;
    EXPECT_EQ(conferma(Value(), "?"), button == gui::kIdYes) << button;
  }
}

TEST(MessageBoxes, NoAcroHasItsFixedText) {
  Presenter p(gui::kIdOk);
  EXPECT_EQ(noAcro(Value()), 1);
  Value r = frame::takeHandle(NoAcro(nullptr));
  EXPECT_EQ(r.type(), rt::Type::Integer);
  EXPECT_EQ(r.asInteger(), 1);
  EXPECT_EQ(p.shown.caption, "ATTENZIONE");
  EXPECT_EQ(p.shown.text, "Installare 'Acrobat Reader' !");
  EXPECT_EQ(p.shown.style, 48u);
}

TEST(MessageBoxes, WithoutATerminalTheSafeButtonIsAnsweredAndTheBoxLogged) {
  // The tests run without a terminal on their standard input. Windows shows real boxes
  // (the message_boxes test drives them).
  if (rt::pathSeparator() == '\\') GTEST_SKIP();
  testing::DebugCapture debug;
  // Conferma answers false, Warning answers 1, and each box is written to the debug output as
  // "[caption] text".
  EXPECT_FALSE(conferma(Value(), "Cancellare?"));
  EXPECT_EQ(warning(Value(), "Attenzione"), 1);
  EXPECT_EQ(debug.lines,
            (std::vector<std::string>{"[ATTENZIONE] Cancellare?", "[ATTENZIONE] Attenzione"}));
}

}  // namespace
}  // namespace px::messages
