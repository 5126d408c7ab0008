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
  kErrRead = 22,
  kErrWrite = 24,
  kErrLock = 33,
  kErrCorrupt = 41,
  kErrInternal = 99,
};

// Every subsystem's own codes (ErrorInfo::subCode), in one place.
enum SubCode : int32_t {
  // BASE: the runtime and the settings
  kSubSettingsNotArray = 1003,
  kSubSettingsShort = 1004,
  kSubBound = 1132,
  kSubOutOfMemory = 9001,
  kSubException = 9002,
  kSubUnknown = 9003,
  // DBF: the table layer (one code per kind of failure)
  kSubTableOpen = 1001,      // a table class that cannot be opened
  kSubTableNotFound = 1010,  // a file of the table is missing
  kSubTableIo = 1011,        // a read, write or flush failed
  kSubTableDamaged = 1012,   // the table or its index is damaged
  kSubTableBusy = 1013,      // a lock not had in time, or the table held by another program
  kSubTableReadOnly = 1014,  // a write to a table that cannot be written
  kSubTableArg = 1015,       // a field that does not exist, a value that does not fit
  // PXC: the C interface
  kSubForeignHandle = 1101,
  kSubForeignCallbackValue = 1102,
  kSubNotArray = 1103,
  kSubNotDate = 1104,
  kSubTextLength = 1105,
  kSubClassWithoutOpen = 1106,
  kSubDateFormat = 1107,
  kSubHostTableFailed = 1108,  // a host table class reported a failure
  // LCK: the lock register
  kSubLockUnavailable = 1201,  // a grant refused: the register could not be used
  kSubUnlockFailed = 1202,     // an entry that could not be removed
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
