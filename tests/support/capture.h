// Test helpers: capture what goes to the runtime's error handling and to the debugger
// output while an object of these classes lives.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/debug.h"
#include "platform/runtime/error.h"

namespace px::testing {

class ErrorCapture {
 public:
  ErrorCapture() {
    rt::setErrorHandler([this](const rt::ErrorInfo& e) { errors.push_back(e); });
  }
  ~ErrorCapture() { rt::setErrorHandler({}); }
  std::vector<rt::ErrorInfo> errors;
};

class DebugCapture {
 public:
  DebugCapture() {
    rt::setDebugSink([this](std::string_view t) { lines.emplace_back(t); });
  }
  ~DebugCapture() { rt::setDebugSink({}); }
  std::vector<std::string> lines;
};

}  // namespace px::testing
