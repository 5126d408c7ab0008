// The bare loop's one line: open for appending (created when absent), write, close, on the
// operating system's own calls.
#pragma once

#include <string>

void bareAppend(const std::string& path, const std::string& line);

// The same line with the calls LogG makes, on the operating system's own calls: open and
// close (the writer prepares the file), then open for appending, lock the gate, test that
// the file still has a name, write, close. The floor under LogG's cost.
void sameCallsAppend(const std::string& path, const std::string& line);
