/*
 * Start judges the parameters, and when they are invalid it logs them and shows nothing. Otherwise
 * it builds UPG, whose Init binds the template's controls and whose PostInit sets the offer or
 * error state. Clicks arrive by control name through clicked. SI runs the copy pass once from
 * mainDir to Loc through copyWhole, logging every missing or failed file, and NO quits.
 */
#include "updater/upg.h"

#include "platform/runtime/files.h"
#include "updater/manifest.h"
#include "updater/safecopy.h"

namespace px::upd {

bool UPG::Init(const StartArgument& start) {
  dialog_ = owner_.createDialog("Upg", [this](std::string_view name) { clicked(name); });
  if (!dialog_) return false;
  gui::FontSpec font{14, "Microsoft Sans Serif", true, true};
  dialog_->bindControl(kFT1, gui::ControlKind::FixedText, {"FT1", "Fixed Text", "", 0});
  dialog_->setControlFont(kFT1, font, false);
  dialog_->bindControl(kSI, gui::ControlKind::PushButton, {"UpStart", "SI", "", 0});
  dialog_->bindControl(kNO, gui::ControlKind::PushButton, {"Abbandona", "NO", "", 0});
  dialog_->bindControl(kPBar, gui::ControlKind::ProgressBar, {"PBar", "", "", 0});
  dialog_->setCaption(text::kCaption);
  dialog_->setLabel({"UPG", std::string(text::kCaption), "", 0});
  PostInit(start);
  return true;
}

void UPG::PostInit(const StartArgument& start) {
  if (start.due) {
    dialog_->setCaption("AGGIORNAMENTO #" + s_.p.lic);
    dialog_->setControlText(kFT1, text::kQuestion);
    return;
  }
  // A copy with Old taken from the start argument, so the stop line shows that value.
  Session withOld = s_;
  withOld.p.old = start.old;
  LogG(s_, "a", notDueLine(withOld));
  dialog_->setCaption(text::kErrorCaption);
  dialog_->setControlText(kFT1, text::kWrongParameters);
  dialog_->setControlText(kNO, text::kAbandon);
  dialog_->enableControl(kSI, false);
}

std::string notCopiedLine(std::string_view head, std::string_view name, const CopyResult& r) {
  std::string line = std::string(head) + " non copiato: " + std::string(name);
  // Only a temporary file that stayed adds its name and the OS error; a failed copy that cleaned
  // up logs just the file name.
  if (r.temporaryLeft)
    line += " (file temporaneo " + temporaryBeside(std::string(name)) + " non rimosso, errore " +
            std::to_string(r.osError) + ")";
  return line;
}

void UPG::clicked(std::string_view name) {
  if (name == "UpStart")
    UpStart();
  else if (name == "Abbandona")
    Abbandona();
}

void UPG::UpStart() {
  // Once per run: a click that was on its way before SI was disabled finds the pass done
  // or under way.
  if (passes_++ > 0) return;
  dialog_->enableControl(kSI, false);
  dialog_->enableControl(kNO, false);
  Release release = chooseRelease(s_.p.lic);
  uint32_t n = static_cast<uint32_t>(release.files.size());
  // One step per file plus one: with two files the range is 1..3 from position 1, and after both
  // files the bar stands at 3, full.
  ProgSet(1, n + 1);
  std::string running(text::kRunning);
  dialog_->setControlText(kFT1, running + "\r\r" + std::string(text::kWait));
  bool errors = false;
  std::string head = lineHead(s_, release.label);
  for (const std::string& name : release.files) {
    dialog_->setControlText(kFT1, running + "\rcopia " + name + "\r\r" + std::string(text::kWait));
    // Events run before and after each file so that the new text is painted; clicks that come
    // meanwhile meet disabled buttons or the passes_ guard.
    owner_.processEvents();
    if (rt::fileSystem().exists(s_.mainDir + name)) {
      CopyResult r = copyWhole(s_.mainDir + name, s_.p.loc + name);
      if (!r.copied) {
        LogG(s_, "a", notCopiedLine(head, name, r));
        errors = true;
      }
    } else {
      // A file absent from mainDir leaves its target untouched and marks the pass as failed.
      LogG(s_, "a", head + " mancante: " + name);
      errors = true;
    }
    owner_.processEvents();
    ProgMov(1);
  }
  if (errors) {
    dialog_->setControlText(kFT1, text::kDoneWithErrors);
  } else {
    // Headed by Lic itself, not by the row's label, and written only when every file was copied.
    LogG(s_, "a", lineHead(s_, s_.p.lic) + " - OK");
    dialog_->setControlText(kFT1, text::kDone);
  }
  // A click or key that came during the pass (on the disabled NO, say) must not act on
  // the OK button: the operator would lose the verdict.
  dialog_->discardPendingInput();
  dialog_->enableControl(kNO, true);
  dialog_->setControlText(kNO, text::kOK);
}

void UPG::Abbandona() {
  owner_.quit();
}

void UPG::ProgSet(uint32_t unitSize, uint32_t max) {
  dialog_->progressSetUnit(kPBar, unitSize);
  dialog_->progressSetPosition(kPBar, 1);
  dialog_->progressSetRange(kPBar, 1, max);
}

bool UPG::ProgMov(uint32_t steps) {
  dialog_->progressAdvance(kPBar, steps);
  return true;
}

void UPG::Show(int showState) {
  dialog_->show(showState);
}

int Start(const StartContext& context, gui::Application& app) {
  Session s = readSession(context);
  Decision d = decide(s);
  if (d == Decision::Invalid) {
    // No dialog is made, and the exit status is still 0.
    LogG(s, "a", parameterErrorLine(s));
    return 0;
  }
  UPG dialog(app, s);
  if (!dialog.Init({d == Decision::Due, s.p.old})) return 1;
  dialog.Show(gui::kShowCentred);
  return 0;
}

}  // namespace px::upd
