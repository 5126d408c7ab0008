// Where the lock register's notices go: contention lines and cleanup failures to the
// operation logs (LogG), unlock failures and refused file locks to a warning box (Warning).
// Tests may point them elsewhere.
#pragma once

#include <functional>
#include <string_view>

namespace px::locking {

struct Notices {
  // A line for the operation log of a kind ("l" lock contention, "e" general).
  std::function<void(std::string_view kind, std::string_view text)> log;
  // A warning box without owner window.
  std::function<void(std::string_view text)> warn;
};

Notices& notices();

}  // namespace px::locking
