// The release manifest built into the updater: nine rows searched from the top, each with
// the highest release number it covers (inclusive), the release label that heads the
// failure lines of the log, and the files of the release in copy order. The last row
// covers every later release and takes the release number itself as its label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace px::upd {

struct Release {
  std::string label;
  std::vector<std::string> files;
};

// The row for a release number, chosen by its numeric value (0 for a text that holds
// no number).
Release chooseRelease(std::string_view lic);

}  // namespace px::upd
