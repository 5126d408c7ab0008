// Copy throughput of the updater on a release set of 200 MB (the twenty files of the
// oldest release row, sized like a program, a library and data tables): the updater's
// copy of each file with its safe replace (a temporary file beside the target, renamed
// over it when whole), against `cp` of the same files into another directory, in the
// same run. Both copy over targets left by the previous round, as an update does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "updater/manifest.h"
#include "updater/safecopy.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace px;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("upvesk-bench-" + std::to_string(rt::processId()));
  fs::create_directories(dir / "main");
  fs::create_directories(dir / "loc");
  fs::create_directories(dir / "cp");
  const std::string main = (dir / "main").string() + "/", loc = (dir / "loc").string() + "/";

  // The release: vesk.exe 60 MB, pelmarx.dll 20 MB, eighteen tables of 20/3 MB.
  std::vector<std::string> files = upd::chooseRelease("110610").files;
  const size_t mb = size_t{1} << 20;
  size_t total = 0;
  std::vector<char> block(mb);
  unsigned seed = 12345;
  for (const std::string& f : files) {
    size_t size = f == "vesk.exe" ? 60 * mb : f == "pelmarx.dll" ? 20 * mb : 120 * mb / 18;
    std::ofstream out(main + f, std::ios::binary);
    for (size_t done = 0; done < size;) {
      for (char& c : block)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
      size_t n = std::min(mb, size - done);
      out.write(block.data(), static_cast<std::streamsize>(n));
      done += n;
    }
    total += size;
  }
  std::string cpCommand = "cp";
  for (const std::string& f : files)
    cpCommand += " '" + main + f + "'";
  cpCommand += " '" + (dir / "cp").string() + "/'";

  // Rounds that alternate the two copies, each taken at its best round: on a shared
  // machine the load changes from one second to the next.
  double bestCp = 1e9, bestUpd = 1e9;
  std::vector<double> ratios;
  bool ok = true;
  // Each copy starts with the written pages of the one before on the disk (sync, not
  // timed), so that neither pays for the other's write-back.
  for (int r = 0; r < rounds; ++r) {
    std::system("sync");
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cpCommand.c_str()) != 0) ok = false;
    auto t1 = std::chrono::steady_clock::now();
    std::system("sync");
    auto t2 = std::chrono::steady_clock::now();
    for (const std::string& f : files)
      if (!rt::fileSystem().exists(main + f) || !upd::copyWhole(main + f, loc + f).copied)
        ok = false;
    auto t3 = std::chrono::steady_clock::now();
    double c = seconds(t1 - t0), u = seconds(t3 - t2);
    bestCp = std::min(bestCp, c);
    bestUpd = std::min(bestUpd, u);
    ratios.push_back(c / u);
  }
  std::sort(ratios.begin(), ratios.end());
  double mbTotal = static_cast<double>(total) / mb;
  std::printf("release set: %zu files, %.0f MB; %d rounds\n", files.size(), mbTotal, rounds);
  std::printf("cp:                        %8.1f MB/s (best round %.3f s)\n", mbTotal / bestCp,
              bestCp);
  std::printf("upvesk copy, safe replace: %8.1f MB/s (best round %.3f s)\n", mbTotal / bestUpd,
              bestUpd);
  // The goal is read on the median of the rounds' ratios: the two copies of one round run
  // back to back under the same load, while the best rounds of each may come from
  // different moments of a busy machine.
  std::printf(
      "upvesk / cp: %.2f median of the rounds (goal: at least 0.80), %.2f at the best "
      "rounds\n",
      ratios[ratios.size() / 2], bestCp / bestUpd);
  if (!ok) std::printf("A COPY FAILED\n");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
