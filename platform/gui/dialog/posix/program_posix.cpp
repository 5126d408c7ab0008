// Linux programs are named without an extension.
#include "platform/gui/dialog/program.h"

namespace px::gui {

ParameterRule parameterRule() {
  return ParameterRule::AfterProgramPath;
}

}  // namespace px::gui
