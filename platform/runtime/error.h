// The runtime's error handling. A runtime error is raised as a C++ exception
// (RuntimeError) that every export catches at its boundary and hands to the process-wide
// handler; reportError hands an error to the handler and goes on. The default handler
// writes the error to the debugger output.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace px::rt {

struct ErrorInfo {
  int32_t genCode = 0;
  int32_t subCode = 0;
  int32_t osCode = 0;
  std::string subsystem = "BASE";
  std::string operation;
  std::string description;
};

// Generic codes, the same numbers as the C interface's PX_EG_*.
enum GenCode : int32_t {
  kErrArg = 1,
  kErrBound = 2,
  kErrOpen = 21,
  kErrWrite = 24,
  kErrCorrupt = 41,
  kErrInternal = 99,
};

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(ErrorInfo info)
      : std::runtime_error(info.description), info_(std::move(info)) {}
  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
};

using ErrorHandler = std::function<void(const ErrorInfo&)>;

// The installed handler; empty when none is installed.
void setErrorHandler(ErrorHandler handler);
bool errorHandlerInstalled();
// Installs the default handler (debugger output).
void installDefaultErrorHandler();

// Hands the error to the installed handler, or to the default one when none is installed.
void reportError(const ErrorInfo& info);
[[noreturn]] void raiseError(ErrorInfo info);
[[noreturn]] void raiseBoundError(size_t index, size_t size);
// The one-line text of an error, as the default handler writes it.
std::string errorText(const ErrorInfo& info);

// Runs body; a RuntimeError or any other exception is reported and fallback answered.
template <typename R, typename Body>
R guarded(const char* operation, R fallback, Body&& body) noexcept;

void reportException(const char* operation) noexcept;

template <typename R, typename Body>
R guarded(const char* operation, R fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    reportException(operation);
  }
  return fallback;
}

template <typename Body>
void guardedVoid(const char* operation, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportException(operation);
  }
}

}  // namespace px::rt
