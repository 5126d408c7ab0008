/*
 * Keeps the process-wide error handler and turns failures into reports. raiseError throws a
 * RuntimeError. The guarded helpers catch it, and reportException rethrows the current exception
 * to sort it by type into an ErrorInfo. reportError hands that ErrorInfo to the installed handler,
 * or to the default one, which writes errorText to the debugger output.
 */
#include "platform/runtime/error.h"

#include <new>

#include "platform/runtime/debug.h"

namespace px::rt {

namespace {
struct HandlerState {
  ErrorHandler handler;
};
// A function-local static, built on first use.
HandlerState& state() {
  static HandlerState s;
  return s;
}
void defaultHandler(const ErrorInfo& info) {
  debugOutput(errorText(info));
}
}  // namespace

void setErrorHandler(ErrorHandler handler) {
  state().handler = std::move(handler);
}
bool errorHandlerInstalled() {
  return static_cast<bool>(state().handler);
}
void installDefaultErrorHandler() {
  state().handler = defaultHandler;
}

std::string errorText(const ErrorInfo& info) {
  // For {kErrArg, 1, 0, "BASE", "x", "wrong"} this gives "Error BASE/1 in x: wrong"; an OS code of
  // 0 is left out.
  std::string s = "Error " + info.subsystem + "/" + std::to_string(info.subCode);
  if (!info.operation.empty()) s += " in " + info.operation;
  s += ": " + info.description;
  if (info.osCode != 0) s += " (OS " + std::to_string(info.osCode) + ")";
  return s;
}

void reportError(const ErrorInfo& info) {
  // The handler must never bring the caller down.
  try {
    if (state().handler)
      state().handler(info);
    else
      defaultHandler(info);
  } catch (...) {
  }
}

void raiseError(ErrorInfo info) {
  throw RuntimeError(std::move(info));
}

void raiseBoundError(size_t index, size_t size) {
  raiseError({kErrBound, kSubBound, 0, "BASE", "array access",
              "Bound error: array access, index " + std::to_string(index) + " of " +
                  std::to_string(size)});
}

// Only meaningful inside a catch block: the bare rethrow needs an exception being handled.
void reportException(const char* operation) noexcept {
  try {
    throw;
  } catch (const RuntimeError& e) {
    ErrorInfo info = e.info();
    // A RuntimeError keeps the operation it was raised with, such as "array access"; only an empty
    // one takes the caller's.
    if (info.operation.empty()) info.operation = operation;
    reportError(info);
  } catch (const std::bad_alloc&) {
    reportError({kErrInternal, kSubOutOfMemory, 0, "BASE", operation, "out of memory"});
  } catch (const std::exception& e) {
    reportError({kErrInternal, kSubException, 0, "BASE", operation, e.what()});
  } catch (...) {
    reportError({kErrInternal, kSubUnknown, 0, "BASE", operation, "unexpected failure"});
  }
}

}  // namespace px::rt
