// Debugger output: the channel where the runtime and the log writer put lines that have
// no other place. On Windows it is the process's debugger channel (OutputDebugStringA);
// on Linux it is the file named by PELMARX_DEBUG_LOG, else standard error, one line each.
// A sink installed with setDebugSink receives the lines instead (tests, hosts).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace px::rt {

using DebugSink = std::function<void(std::string_view)>;

void debugOutput(std::string_view text);
void setDebugSink(DebugSink sink);  // empty sink restores the platform's channel

// The platform's own channel (one implementation per platform).
void platformDebugOutput(std::string_view text);

}  // namespace px::rt
