/*
 * Sends debugger lines to the installed sink, or to the platform's channel when no sink is set.
 */
#include "platform/runtime/debug.h"

namespace px::rt {

namespace {
DebugSink& sink() {
  static DebugSink s;
  return s;
}
}  // namespace

void setDebugSink(DebugSink s) {
  sink() = std::move(s);
}

void debugOutput(std::string_view text) {
  if (sink())
    sink()(text);
  else
    platformDebugOutput(text);
}

}  // namespace px::rt
