// The update dialog UPG: built from the dialog template "UPG", it offers the update (or
// says that the parameters are wrong when it is not due), runs the copy pass on SI and
// ends the program on NO, whatever that button's caption has become.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/dialog/dialog.h"
#include "updater/safecopy.h"
#include "updater/session.h"

namespace px::upd {

// The controls of the template.
constexpr int kFT1 = 100;
constexpr int kSI = 101;
constexpr int kNO = 102;
constexpr int kPBar = 103;

// The texts the operator reads (Windows-1252, line breaks single CR).
namespace text {
constexpr std::string_view kCaption = "AGGIORNAMENTO PROGRAMMA";
// "Il programma avvierà un aggiornamento automatico,\r\rAvvia l' aggiornamento ?"
constexpr std::string_view kQuestion =
    "Il programma avvier\xE0 un aggiornamento automatico,\r\rAvvia l' aggiornamento ?";
constexpr std::string_view kErrorCaption = "E R R O R E";
constexpr std::string_view kWrongParameters = "Parametri non corretti !";
constexpr std::string_view kAbandon = "Abbandona";
constexpr std::string_view kRunning = "Aggiornamento programma in esecuzione.";
constexpr std::string_view kWait = "Attendere...";
constexpr std::string_view kDoneWithErrors =
    "Aggiornamento concluso con errori.\r\rContattare il centro di assistenza.";
constexpr std::string_view kDone =
    "Aggiornamento concluso regolarmente.\r\rRiavviare il programma.";
constexpr std::string_view kOK = "OK";
}  // namespace text

// The start argument: whether the update is due, and the release installed (Old).
struct StartArgument {
  bool due = false;
  std::string old;
};

class UPG {
 public:
  UPG(gui::Application& owner, const Session& session) : owner_(owner), s_(session) {}

  // Builds the dialog from its template and sets it up (PostInit); false when the
  // template cannot be made into a dialog.
  bool Init(const StartArgument& start);
  void PostInit(const StartArgument& start);
  // The copy pass, run by SI; once per run.
  void UpStart();
  // Ends the program, run by NO.
  void Abbandona();
  void ProgSet(uint32_t unitSize, uint32_t max);
  bool ProgMov(uint32_t steps);
  // Shows the dialog modally; returns when the program is to end.
  void Show(int showState);

 private:
  void clicked(std::string_view name);

  gui::Application& owner_;
  const Session& s_;
  std::unique_ptr<gui::Dialog> dialog_;
  int passes_ = 0;
};

// The log line of a file that was not copied: head + " non copiato: " + the file name;
// when the temporary file beside the target could not be removed, the line says so, with
// the system's error code.
std::string notCopiedLine(std::string_view head, std::string_view name, const CopyResult& r);

// The start operation: reads the command line, checks it, decides, and shows the dialog
// until the operator leaves it. Answers the program's exit status (0; 1 only when the
// dialog could not be made).
int Start(const StartContext& context, gui::Application& app);

}  // namespace px::upd
