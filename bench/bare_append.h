// The bare loop's one line: open for appending (created when absent), write, close, on the
// operating system's own calls.
#pragma once

#include <string>

void bareAppend(const std::string& path, const std::string& line);
