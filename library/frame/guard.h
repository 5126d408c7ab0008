// The one guard of the C interface: every extern "C" function of the library is written as
// a function-try-block closed by PX_GUARD_END (or PX_GUARD_END_VOID), or, for the library's
// exports, runs its body through entry() (startup.h). Either way no exception leaves the
// library: it goes to the runtime's error handling (rt::reportException), with the name of
// the function as the operation when the error names none, and the function answers its
// empty result. The test c_entries_guarded refuses a definition written otherwise.
//
//   PELMARX_API PxValue* PELMARX_CALL px_value_copy(const PxValue* v) try {
//     ...
//   } PX_GUARD_END(nullptr)
#pragma once

#include "platform/runtime/error.h"

#define PX_GUARD_END(fallback)           \
  catch (...) {                          \
    ::px::rt::reportException(__func__); \
    return fallback;                     \
  }

#define PX_GUARD_END_VOID                \
  catch (...) {                          \
    ::px::rt::reportException(__func__); \
  }
