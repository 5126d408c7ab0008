// upvesk: installs a new release of the host program on one workstation. Started from the
// main installation directory with the parameter text
//   <local directory>*<installed release>*<release to install>*<tag>*<tag>
// (on Windows after "upvesk.exe" and one separator; on Linux after the program path and
// one blank). It logs to upvesk.log beside itself.
//
// The Linux program also answers the usual --version and --help (a parameter text of just
// that word). The Windows program takes its command line as the host gives it, nothing else.
#include <cstdio>

#include "platform/gui/dialog/dialog.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/system.h"
#include "px_version.h"
#include "updater/cmdline.h"
#include "updater/upg.h"

namespace {

// --version or --help of the Linux program: prints the answer and tells main to stop.
bool answeredInformation(const std::string& commandLine, px::gui::ParameterRule rule) {
  if (rule != px::gui::ParameterRule::AfterProgramPath) return false;
  std::string parameters = px::upd::parameterText(commandLine, rule);
  if (parameters == "--version") {
    std::printf("upvesk %s\n", PX_VERSION);
    return true;
  }
  if (parameters == "--help") {
    std::printf(
        "upvesk %s - installs a new release of vesk on this workstation.\n"
        "\n"
        "usage: upvesk LOCAL*INSTALLED*NEW*TAG*TAG\n"
        "  LOCAL      the workstation's program directory, with its final separator\n"
        "  INSTALLED  the release installed there (a number such as 140301)\n"
        "  NEW        the release to install, whose files lie beside upvesk\n"
        "  TAG, TAG   the caller's two tags\n"
        "       upvesk --version | --help\n"
        "\n"
        "It asks for confirmation, copies the release's files into LOCAL and logs each\n"
        "missing or failed file to upvesk.log beside itself.\n",
        PX_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int main() {
  try {
    std::string commandLine = px::rt::commandLine();
    if (answeredInformation(commandLine, px::gui::parameterRule())) return 0;
    px::rt::applyRegionalFormats();
    px::upd::StartContext context{commandLine, px::rt::executableDirectory(),
                                  px::gui::parameterRule()};
    return px::upd::Start(context, px::gui::application());
  } catch (...) {
    return 1;
  }
}
