/*
 * Loads a Windows DLL by path and wraps its module handle in a DynamicLibrary that looks up
 * exported symbols and frees the module when destroyed; a failed load gives null and the error
 * code as text.
 */
#include <windows.h>

#include "platform/runtime/dynlib.h"

namespace px::rt {

namespace {
class WinLibrary final : public DynamicLibrary {
 public:
  explicit WinLibrary(HMODULE h) : h_(h) {}
  ~WinLibrary() override { FreeLibrary(h_); }
  void* symbol(const std::string& name) override {
    return reinterpret_cast<void*>(GetProcAddress(h_, name.c_str()));
  }

 private:
  HMODULE h_;
};
}  // namespace

std::unique_ptr<DynamicLibrary> loadLibrary(const std::string& path, std::string& error) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    error = "LoadLibrary failed, error " + std::to_string(GetLastError());
    return nullptr;
  }
  return std::make_unique<WinLibrary>(h);
}

}  // namespace px::rt
