// Loading a shared library at run time and finding its symbols by name, as a host does.
#pragma once

#include <memory>
#include <string>

namespace px::rt {

class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;                // unloads the library
  virtual void* symbol(const std::string& name) = 0;  // nullptr when absent
};

// nullptr when the library cannot be loaded; error receives the reason.
std::unique_ptr<DynamicLibrary> loadLibrary(const std::string& path, std::string& error);

}  // namespace px::rt
