// A fresh directory for one test, removed with its content afterwards. path() carries the
// trailing separator, as directory values of the system do.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/system.h"

namespace px::testing {

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      dir_ = base /
             ("pelmarx-test-" + std::to_string(rt::processId()) + "-" + std::to_string(++counter));
      if (std::filesystem::create_directory(dir_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return dir_.string() + rt::pathSeparator(); }
  std::string file(const std::string& name) const { return path() + name; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace px::testing
