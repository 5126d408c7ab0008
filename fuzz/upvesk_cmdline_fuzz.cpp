// libFuzzer target: the updater's command-line reader over arbitrary bytes. Both rules
// find the parameter text, the text splits into its five fields, and the release number
// chooses a row of the manifest. No crash, no hang, and the fields keep their places:
// Loc is the text before the first "*", TagB the text after the last, the middle fields
// come from between the stars.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/cmdline.h"
#include "updater/manifest.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check(std::string_view line, px::gui::ParameterRule rule) {
  std::string text = px::upd::parameterText(line, rule);
  require(text.size() <= line.size());
  require(line.substr(line.size() - text.size()) == text);  // a tail of the line
  px::upd::Parameters p = px::upd::splitParameters(text);
  size_t first = text.find('*'), last = text.rfind('*');
  if (first == std::string::npos) {
    require(p.loc.empty() && p.old.empty() && p.lic.empty() && p.tagA.empty());
    require(p.tagB == text);
  } else {
    require(p.loc == text.substr(0, first));
    require(p.tagB == text.substr(last + 1));
    std::string_view middle = std::string_view(text).substr(first + 1);
    for (const std::string* f : {&p.old, &p.lic, &p.tagA})
      require(f->find('*') == std::string::npos && middle.find(*f) != std::string_view::npos);
  }
  px::upd::Release r = px::upd::chooseRelease(p.lic);
  require(!r.files.empty() && r.files.front() == "vesk.exe");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  check(line, px::gui::ParameterRule::AfterExe);
  check(line, px::gui::ParameterRule::AfterProgramPath);
  return 0;
}
