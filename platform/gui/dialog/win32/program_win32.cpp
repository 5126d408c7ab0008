// Windows programs end in ".exe".
#include "platform/gui/dialog/program.h"

namespace px::gui {

ParameterRule parameterRule() {
  return ParameterRule::AfterExe;
}

}  // namespace px::gui
