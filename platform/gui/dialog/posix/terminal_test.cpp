// The terminal front-end: what a dialog shows, and how its buttons are chosen.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/gui/dialog/posix/terminal.h"

namespace px::gui {
namespace {

// A dialog with a text, two buttons and a bar; the first button advances the bar and
// disables itself, the second quits. Answers the output.
std::string run(const std::string& input, const std::string& answers,
                std::vector<std::string>* clicks) {
  std::istringstream in(input);
  std::ostringstream out;
  auto app = makeTerminalApplication(in, out, answers);
  std::unique_ptr<Dialog> d;
  d = app->createDialog("T", [&](std::string_view name) {
    clicks->emplace_back(name);
    if (name == "Go") {
      d->enableControl(2, false);
      d->progressSetUnit(4, 1);
      d->progressSetPosition(4, 1);
      d->progressSetRange(4, 1, 3);
      d->setControlText(1, "Fatto.\rRiavviare.");
      d->progressAdvance(4, 1);
      d->progressAdvance(4, 5);  // past the end: stays full
      d->setControlText(3, "OK");
    } else {
      app->quit();
    }
  });
  d->bindControl(1, ControlKind::FixedText, {"FT1", "Fixed Text", "", 0});
  d->bindControl(2, ControlKind::PushButton, {"Go", "SI", "", 0});
  d->bindControl(3, ControlKind::PushButton, {"Stop", "NO", "", 0});
  d->bindControl(4, ControlKind::ProgressBar, {"PBar", "", "", 0});
  d->setCaption("AGGIORNAMENTO #1");
  d->setControlText(1, "Il programma avvier\xE0 un aggiornamento,\r\rAvvia ?");
  d->show(3);
  return out.str();
}

TEST(TerminalFrontEnd, ShowsTheDialogAndTakesTheChoices) {
  std::vector<std::string> clicks;
  std::string out = run("1\nok\n", "", &clicks);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Go", "Stop"}));
  EXPECT_NE(
      out.find("== AGGIORNAMENTO #1 ==\nIl programma avvier\xC3\xA0 un aggiornamento,\n\nAvvia ?\n"
               "[1] SI   [2] NO > 1\n"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("Fatto.\nRiavviare.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[########################################] 3/3\n[1] OK > ok\n"),
            std::string::npos)
      << out;
}

TEST(TerminalFrontEnd, AnswersInAdvanceThenTheLastButtonAtTheEndOfTheInput) {
  std::vector<std::string> clicks;
  run("", "SI", &clicks);  // SI given in advance; the input ends: OK, the last button
  EXPECT_EQ(clicks, (std::vector<std::string>{"Go", "Stop"}));
  clicks.clear();
  run("perhaps\n", "", &clicks);  // an answer that names no button: the last one
  EXPECT_EQ(clicks, std::vector<std::string>{"Stop"});
  clicks.clear();
  run("2\n", "", &clicks);
  EXPECT_EQ(clicks, std::vector<std::string>{"Stop"});
}

}  // namespace
}  // namespace px::gui
