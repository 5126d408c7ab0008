// The embedded table driver's figures:
//  1. appends per second with the index maintained (building a table of 1,000,000 records);
//  2. open + seek + read a field + close on that table against the same on 1,000 records,
//     and the rebuild of the index from the records (the repair of an interrupted update);
//  3. seeks per second against Perl's XBase::Index on the same index and keys, same run;
//  4. the page cache an open table holds after seeks all over the large table;
//  5. the lock register's files through a million append + delete pairs (deleted records
//     reused), against a few thousand pairs without reuse.
// Usage: bench_table [records [pairs]] (defaults 1000000 and 1000000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "library/tables/datadir.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/dbf/repair.h"

namespace {

using namespace px;
using table::dbf::DbfTable;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string code(uint32_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07u", n);
  return b;
}

// A table of n articles (CODICE C20 with its tag, a description and a price), the codes
// appended in a shuffled order. Answers the appends per second over the whole build, and
// sets best to the best rate of a slice of 10,000 appends and cpu to the rate per second
// of this process's processor time: on a shared machine the load changes from one second
// to the next.
double build(const std::string& path, uint32_t n, double& best, double& cpu) {
  table::dbf::createTable(path,
                          {{"CODICE", 'C', 20, 0}, {"DESCRIZ", 'C', 40, 0}, {"PREZZO", 'N', 12, 4}},
                          {{"CODICE", "CODICE", ""}});
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i)
    order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  auto t = DbfTable::open(path, {});
  auto t0 = Clock::now();
  std::clock_t c0 = std::clock();
  auto slice = t0;
  best = 0;
  uint32_t done = 0;
  for (uint32_t i : order) {
    t->append();
    t->fieldPut("CODICE", rt::Value::string(code(i)));
    t->fieldPut("DESCRIZ", rt::Value::string("Articolo " + std::to_string(i)));
    t->fieldPut("PREZZO", rt::Value::number(i * 0.01));
    if (++done % 10000 == 0) {
      best = std::max(best, 10000 / since(slice));
      slice = Clock::now();
    }
  }
  t->commit();
  double s = since(t0);
  cpu = n / (double(std::clock() - c0) / CLOCKS_PER_SEC);
  t->close();
  if (best == 0) best = n / s;
  return n / s;
}

// Microseconds per open + seek + field read + close, the best of a few rounds.
double openSeekClose(const std::string& path, uint32_t n, int count) {
  std::mt19937 rng(7);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
      auto t = DbfTable::open(path, {.readOnly = true});
      t->setOrder("CODICE");
      if (!t->seek(code(rng() % n))) std::abort();
      if (t->fieldGet("PREZZO").asNumber() < 0) std::abort();
      t->close();
    }
    best = std::min(best, since(t0) * 1e6 / count);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t big = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 1000000;
  const long pairs = argc > 2 ? std::atol(argv[2]) : 1000000;
  auto dir =
      std::filesystem::temp_directory_path() / ("table-bench-" + std::to_string(rt::processId()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string() + rt::pathSeparator();

  // 1. Appends.
  double best1k = 0, cpu1k = 0, bestBig = 0, cpuBig = 0;
  double rate1k = build(d + "small.dbf", 1000, best1k, cpu1k);
  double rateBig = build(d + "big.dbf", big, bestBig, cpuBig);
  std::printf(
      "appends with the index maintained (target at least 10,000 /s):\n"
      "  1,000 records: %.0f /s, %.0f /s of processor time\n"
      "  %u records: %.0f /s overall, %.0f /s in the best slice of 10,000, %.0f /s of"
      " processor time\n",
      rate1k, cpu1k, big, rateBig, bestBig, cpuBig);
  std::printf("  table %.1f MiB, index %.1f MiB\n",
              std::filesystem::file_size(d + "big.dbf") / 1048576.0,
              std::filesystem::file_size(d + "big.cdx") / 1048576.0);

  // 2. Open, seek, read, close.
  double us1k = openSeekClose(d + "small.dbf", 1000, 2000);
  double usBig = openSeekClose(d + "big.dbf", big, 2000);
  std::printf(
      "open + seek + read a field + close: %.1f us (1,000 records), %.1f us (%u records):"
      " %.2f times (target at most 1.5)\n",
      us1k, usBig, big, usBig / us1k);

  // 2b. The rebuild of every tag from the records: what the repair of an update that a
  // process left interrupted costs the next opener, and what `pxdata repair` costs.
  {
    auto t0 = Clock::now();
    table::dbf::RepairReport r = table::dbf::repairTable(d + "big.dbf");
    if (!r.ok()) std::abort();
    double s = since(t0);
    t0 = Clock::now();
    r = table::dbf::repairTable(d + "small.dbf");
    if (!r.ok()) std::abort();
    std::printf(
        "index rebuilt from the records (an interrupted update repaired): %.2f ms (1,000"
        " records), %.2f s (%u records)\n",
        since(t0) * 1e3, s, big);
  }

  // 3. Seeks per second, ours and Perl's XBase::Index on the same index and keys.
  const int nSeeks = 20000;
  std::vector<std::string> keys;
  std::mt19937 rng(11);
  for (int i = 0; i < nSeeks; ++i)
    keys.push_back(code(rng() % big));
  {
    std::ofstream k(d + "keys.txt");
    for (auto& s : keys)
      k << s << "\n";
  }
  auto t = DbfTable::open(d + "big.dbf", {.readOnly = true});
  t->setOrder("CODICE");
  double ours = 0;
  size_t maxCache = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    int found = 0;
    for (auto& k : keys) {
      found += t->seek(k);
      maxCache = std::max(maxCache, t->cdx()->cacheBytes());
    }
    if (found != nSeeks) std::printf("  (only %d keys found)\n", found);
    ours = std::max(ours, nSeeks / since(t0));
  }
  t->close();
  const char* perl = R"(
use XBase::Index; use Time::HiRes qw(time);
my ($file, $keys) = @ARGV; open(K, $keys) or die; my @k = <K>; chomp @k; splice(@k, 2000);
my $i = XBase::Index->new($file, tag => "CODICE", type => "C") or die XBase::Index->errstr;
my $t0 = time; my $found = 0;
for my $k (@k) { $i->prepare_select_eq($k); my ($kk, $n) = $i->fetch; $found++ if defined $n && index($kk, $k) == 0; }
printf "%d %d %.6f\n", scalar(@k), $found, time - $t0;
)";
  {
    std::ofstream p(d + "seek.pl");
    p << perl;
  }
  std::string cmd = "perl " + d + "seek.pl " + d + "big.cdx " + d + "keys.txt";
  FILE* pipe = popen(cmd.c_str(), "r");
  int pn = 0, pfound = 0;
  double ps = 0;
  if (pipe) {
    if (std::fscanf(pipe, "%d %d %lf", &pn, &pfound, &ps) != 3) pn = 0;
    pclose(pipe);
  }
  if (pn > 0 && ps > 0) {
    double theirs = pn / ps;
    std::printf(
        "seeks: %.0f /s ours, %.0f /s Perl XBase::Index (%d of %d found):"
        " %.0f times (target at least 20)\n",
        ours, theirs, pfound, pn, ours / theirs);
  } else {
    std::printf("seeks: %.0f /s ours; Perl XBase::Index did not run\n", ours);
  }

  // 4. Memory.
  std::printf(
      "page cache of an open table after %d seeks over %u records: %.1f KiB at most"
      " (bound 256 KiB)\n",
      3 * nSeeks, big, maxCache / 1024.0);

  // 5. The lock register.
  for (bool reuse : {true, false}) {
    std::string sub = d + (reuse ? "reg/" : "noreuse/");
    tables::createDataDirectory(sub, false);
    auto lock = DbfTable::open(sub + "lock.dbf", {});
    lock->setReuseDeleted(reuse);
    lock->setOrder("LOCK");
    long total = reuse ? pairs : std::min(pairs, 20000L);
    std::printf("lock register, %s:\n", reuse ? "deleted records reused" : "without reuse");
    auto t0 = Clock::now();
    for (long i = 1; i <= total; ++i) {
      lock->append();
      lock->fieldPut("F", rt::Value::string("ARTICOLI"));
      lock->fieldPut("N", rt::Value::string(std::to_string(i % 997)));
      lock->fieldPut("U", rt::Value::string("ROSSI"));
      lock->commit();
      lock->deleteRecord();
      if (i == 1000 || i == 10000 || i == 100000 || i == total) {
        std::printf("  %8ld pairs: lock.dbf %6ju bytes, lock.cdx %6ju bytes (%.0f pairs/s)\n", i,
                    static_cast<uintmax_t>(std::filesystem::file_size(sub + "lock.dbf")),
                    static_cast<uintmax_t>(std::filesystem::file_size(sub + "lock.cdx")),
                    i / since(t0));
        std::fflush(stdout);
      }
    }
    lock->close();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
