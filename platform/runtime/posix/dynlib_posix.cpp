/*
 * Loads shared libraries with dlopen and wraps each handle in a DynamicLibrary that closes it when
 * destroyed. RTLD_NOW resolves symbols at load time, and RTLD_LOCAL keeps them out of later loads'
 * lookups.
 */
#include <dlfcn.h>

#include "platform/runtime/dynlib.h"

namespace px::rt {

namespace {
class PosixLibrary final : public DynamicLibrary {
 public:
  explicit PosixLibrary(void* h) : h_(h) {}
  ~PosixLibrary() override { ::dlclose(h_); }
  void* symbol(const std::string& name) override { return ::dlsym(h_, name.c_str()); }

 private:
  void* h_;
};
}  // namespace

std::unique_ptr<DynamicLibrary> loadLibrary(const std::string& path, std::string& error) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    error = e ? e : "dlopen failed";
    return nullptr;
  }
  return std::make_unique<PosixLibrary>(h);
}

}  // namespace px::rt
