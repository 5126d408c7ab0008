// upvesk: installs a new release of the host program on one workstation. Started from the
// main installation directory with the parameter text
//   <local directory>*<installed release>*<release to install>*<tag>*<tag>
// (on Windows after "upvesk.exe" and one separator; on Linux after the program path and
// one blank). It logs to upvesk.log beside itself.
#include "platform/gui/dialog/dialog.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/system.h"
#include "updater/upg.h"

int main() {
  try {
    px::rt::applyRegionalFormats();
    px::upd::StartContext context{px::rt::commandLine(), px::rt::executableDirectory(),
                                  px::gui::parameterRule()};
    return px::upd::Start(context, px::gui::application());
  } catch (...) {
    return 1;
  }
}
