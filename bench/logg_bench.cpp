// Lines per second through LogG against a bare loop of open, append, close written on the
// operating system's own calls, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bare_append.h"
#include "library/frame/settings.h"
#include "library/logging/logg.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

int main(int argc, char** argv) {
  using namespace px;
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  auto dir =
      std::filesystem::temp_directory_path() / ("logg-bench-" + std::to_string(rt::processId()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string() + rt::pathSeparator();
  frame::settings().cDirLog = d;
  frame::settings().cUtente = "BENCH";
  const std::string line = "[12/11/2026-14:15:00] BENCH - a line of the benchmark\r\n";

  // Rounds that alternate the two loops, each rate taken at its best round: on a shared
  // machine the load changes from one second to the next, and alternation gives both loops
  // the same chances.
  const int rounds = 10, per = std::max(1, n / rounds);
  double bare = 0, logg = 0, same = 0;
  std::vector<double> ratios, sameRatios;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < per; ++i)
      bareAppend(d + "bare.log", line);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < per; ++i)
      logging::logG("l", "a line of the benchmark");
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < per; ++i)
      sameCallsAppend(d + "same.log", line);
    auto t3 = std::chrono::steady_clock::now();
    double b = per / std::chrono::duration<double>(t1 - t0).count();
    double l = per / std::chrono::duration<double>(t2 - t1).count();
    double s = per / std::chrono::duration<double>(t3 - t2).count();
    bare = std::max(bare, b);
    logg = std::max(logg, l);
    same = std::max(same, s);
    ratios.push_back(l / b);
    sameRatios.push_back(l / s);
  }
  std::printf("bare open-append-close: %.0f lines/s (best of %d rounds of %d)\n", bare, rounds,
              per);
  std::printf("LogG:                   %.0f lines/s\n", logg);
  std::printf("LogG's calls, bare:     %.0f lines/s (prepare, open, lock, fstat, write, close)\n",
              same);
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratio LogG/bare:        %.2f, median of the rounds' ratios (goal >= 0.40)\n",
              ratios[ratios.size() / 2]);
  std::sort(sameRatios.begin(), sameRatios.end());
  std::printf("ratio LogG/its calls:   %.2f, the cost of our layers on top of the calls\n",
              sameRatios[sameRatios.size() / 2]);
  std::filesystem::remove_all(dir);
  return 0;
}
