// NStr per call against a bare snprintf of the same values, in the same run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "library/formatting/formatting.h"
#include "pelmarx.h"
#include "platform/runtime/numtext.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed nanoseconds divided by calls: 2,000,000 ns over 1,000,000 calls gives 2.0 ns per call.
double nsPerCall(Clock::time_point start, size_t calls) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
         static_cast<double>(calls);
}

}  // namespace

int main() {
  px::rt::numberSettings().decimalSeparator = ',';
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i)
    values.push_back((i % 2 ? -1.0 : 1.0) * (i * 37.13 + (i % 7) * 1234567.891));
  const int rounds = 10;
  // 100,000 values times 10 rounds give 1,000,000 calls per loop.
  const size_t calls = values.size() * rounds;
  // Every loop adds its results here, and main returns 1 when it stays zero, so the results are
  // used.
  size_t sink = 0;

  auto start = Clock::now();
  char buf[64];
  for (int r = 0; r < rounds; ++r)
    for (double v : values)
      sink += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.2f", v));
  double bare = nsPerCall(start, calls);

  start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (double v : values)
      sink += px::formatting::nstr(v, 0, 2, false).size();
  double ours = nsPerCall(start, calls);

  start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (double v : values) {
      // Each exported call hands back a value that is freed at once, so this figure includes its
      // allocation and free.
      PxValue* t = NStr(v, 0, 2, 0);
      sink += static_cast<size_t>(px_value_type(t));
      px_value_free(t);
    }
  double exported = nsPerCall(start, calls);

  std::printf("NStr benchmark: %zu calls, 2 decimals, values up to 8 million\n", calls);
  std::printf("  snprintf(\"%%.2f\")         %8.1f ns per call\n", bare);
  std::printf("  nstr (C++)                %8.1f ns per call  (%.2fx snprintf)\n", ours,
              ours / bare);
  std::printf("  NStr export (value+free)  %8.1f ns per call  (%.2fx snprintf)\n", exported,
              exported / bare);
  std::printf("  goal: nstr at most 3x snprintf: %s\n", ours <= 3 * bare ? "met" : "NOT met");
  return sink == 0 ? 1 : 0;
}
