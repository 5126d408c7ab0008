// The lock register on the embedded tables of a data directory:
//  - BRec plus URec, uncontended, on an empty register and on one that holds 100,000
//    entries of other records and tables (goal: at most 1.5 times the empty one);
//  - BRec plus URec with 5 and with 5,000 operators connected (goal: at most 1.1 times);
//  - BMRec over 1,000 and over 10,000 records (goal: at most 15 times);
//  - polls per second while BRec waits on a record that another operator holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/records.h"
#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/tables/datadir.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_table.h"

extern "C" int32_t nTimL;

namespace {

using namespace px;
using Clock = std::chrono::steady_clock;

using bench::Records;

struct DataDir {
  std::filesystem::path path;
  // CONOP holds others operators, then ROSSI and BIANCHI.
  explicit DataDir(const std::string& tag, int others = 0) {
    path = std::filesystem::temp_directory_path() /
           ("lock-bench-" + tag + "-" + std::to_string(rt::processId()));
    std::filesystem::remove_all(path);
    tables::createDataDirectory(path.string(), false);
    auto conop = table::dbf::DbfTable::open((path / "conop.dbf").string(), {});
    for (int i = 0; i < others; ++i) {
      conop->append();
      conop->fieldPut("OP", rt::Value::string("OP" + std::to_string(100000 + i)));
    }
    for (const char* op : {"ROSSI", "BIANCHI"}) {
      conop->append();
      conop->fieldPut("OP", rt::Value::string(op));
    }
    conop->close();
  }
  ~DataDir() { std::filesystem::remove_all(path); }
  void use() { frame::settings().cDirDati = path.string() + rt::pathSeparator(); }
};

// Entries of other operators on other records and tables, written straight into LOCK.
void fill(DataDir& d, int n) {
  auto lock = table::dbf::DbfTable::open((d.path / "lock.dbf").string(), {});
  lock->setOrder("LOCK");
  const char* tables[] = {"CLIENTI", "FORNITOR", "MOVIMENT", "DOCUMENT", "ARTICOLO"};
  rt::Value today = rt::Value::date(rt::today());
  for (int i = 0; i < n; ++i) {
    lock->append();
    lock->fieldPut("F", rt::Value::string(tables[i % 5]));
    lock->fieldPut("N", rt::Value::string(rt::padLeft(std::to_string(1000 + i / 5), 10)));
    lock->fieldPut("U", rt::Value::string(i % 2 ? "BIANCHI" : "VERDI"));
    lock->fieldPut("DATA", today);
    lock->fieldPut("ORA", rt::Value::string("08:00:00"));
  }
  lock->close();
}

// Microseconds per BRec+URec round trip: the best of several rounds.
double roundTrip(DataDir& d, int perRound) {
  d.use();
  frame::settings().cUtente = "ROSSI";
  Records articoli("ARTICOLI", 100);
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < perRound; ++i) {
      uint32_t rec = 1 + i % 100;
      if (!locking::bRec(articoli, rec, 1, "").empty()) std::printf("unexpected refusal\n");
      locking::uRec(articoli, rec);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / perRound;
    best = std::min(best, us);
  }
  return best;
}

// Milliseconds of one BMRec over n records (the entries are removed between rounds).
double wholeTable(DataDir& d, uint32_t n, int rounds) {
  d.use();
  frame::settings().cUtente = "ROSSI";
  Records movimenti("MOVIMENT", n);
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    std::string r = locking::bmRec(movimenti, 1, "");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!r.empty()) std::printf("unexpected answer %s\n", r.c_str());
    best = std::min(best, ms);
    locking::acLock("ROSSI", "");
  }
  return best;
}

}  // namespace

int main() {
  frame::installEmbeddedTables();
  locking::notices().log = [](std::string_view, std::string_view) {};
  locking::notices().warn = [](std::string_view) {};
  nTimL = 1;

  {
    DataDir empty("empty"), full("full");
    auto t0 = Clock::now();
    fill(full, 100000);
    std::printf("register of 100,000 entries written in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - t0).count());
    double e = 0, f = 0;
    std::vector<double> ratios;
    for (int k = 0; k < 3; ++k) {  // alternated: the machine's load changes meanwhile
      double a = roundTrip(empty, 200), b = roundTrip(full, 200);
      e = k == 0 ? a : std::min(e, a);
      f = k == 0 ? b : std::min(f, b);
      ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("BRec+URec round trip, empty register:          %8.1f us\n", e);
    std::printf("BRec+URec round trip, 100,000 other entries:   %8.1f us\n", f);
    std::printf("ratio (median of 3 alternations, goal <= 1.5):  %8.2f\n", ratios[1]);
  }
  {
    // The connection check finds the operator through CONOP's index of OP.
    DataDir few("five", 3), many("many", 4998);
    std::vector<double> ratios;
    double a = 0, b = 0;
    for (int k = 0; k < 3; ++k) {
      double x = roundTrip(few, 200), y = roundTrip(many, 200);
      a = k == 0 ? x : std::min(a, x);
      b = k == 0 ? y : std::min(b, y);
      ratios.push_back(y / x);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("BRec+URec round trip, 5 operators in CONOP:     %8.1f us\n", a);
    std::printf("BRec+URec round trip, 5,000 operators in CONOP: %8.1f us\n", b);
    std::printf("ratio (median of 3 alternations, goal <= 1.1):  %8.2f\n", ratios[1]);
  }
  {
    DataDir d("bmrec");
    std::vector<double> ratios;
    double small = 0, large = 0;
    for (int k = 0; k < 3; ++k) {
      double a = wholeTable(d, 1000, 3), b = wholeTable(d, 10000, 1);
      small = k == 0 ? a : std::min(small, a);
      large = k == 0 ? b : std::min(large, b);
      ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("BMRec over 1,000 records:                      %8.1f ms\n", small);
    std::printf("BMRec over 10,000 records:                     %8.1f ms\n", large);
    std::printf("ratio (median of 3 alternations, goal <= 15):  %8.2f\n", ratios[1]);
  }
  {
    DataDir d("wait");
    d.use();
    Records articoli("ARTICOLI", 10);
    frame::settings().cUtente = "BIANCHI";
    locking::bRec(articoli, 5, 1, "");
    frame::settings().cUtente = "ROSSI";
    // The wait loop reads the clock once before it and once after each poll that finds
    // the record held.
    long readings = 0;
    rt::Clock& real = rt::clock();
    rt::FunctionClock counting([&] {
      ++readings;
      return real.now();
    });
    auto t0 = Clock::now();
    std::string who;
    {
      rt::ClockScope scope(counting);
      who = locking::bRec(articoli, 5, 2, "");
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("waiting on a held record (%s): %ld polls in %.2f s, %.0f polls/s\n", who.c_str(),
                readings - 1, s, (readings - 1) / s);
  }
  return 0;
}
