// What each operation costs in calls to the file system, the figure that decides its speed
// when the data directory lies on a file server (every call a round trip), and its time on
// a simulated share: the same calls, each made to wait a fixed delay first.
//
//   bench_calls [--delay-ms D] [--trace]
//
// D: the delay of a call on the share in milliseconds (default 0.2, a LAN; also the
// environment's PX_BENCH_DELAY_MS); --trace lists every call of each operation.
//
// The operations run on the library's own tables (the embedded driver) in a sample data
// directory; the table objects passed in (the records of BRec and BMRec, and FCosto's
// article looked up by code) are host objects that cost no file call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/counting_files.h"
#include "bench/records.h"
#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/logging/logg.h"
#include "library/pricing/fcosto.h"
#include "library/pricing/iva.h"
#include "library/pricing/sconto.h"
#include "library/tables/datadir.h"
#include "library/tables/layouts.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_table.h"

extern "C" int32_t nTimL;

namespace {

using namespace px;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::Records;

// A sample data directory; with operators, CONOP holds that many, the current operator
// ROSSI last in natural order (the connection check finds it last).
struct DataDir {
  fs::path path;
  DataDir(const std::string& tag, int operators) {
    path =
        fs::temp_directory_path() / ("calls-bench-" + tag + "-" + std::to_string(rt::processId()));
    fs::remove_all(path);
    tables::createDataDirectory(path.string(), true);
    fs::create_directories(path / "log");
    if (operators > 0) {
      fs::remove(path / "conop.dbf");
      fs::remove(path / "conop.cdx");
      tables::createTable((path / "conop.dbf").string(), tables::layoutOf("CONOP"));
      auto conop = table::dbf::DbfTable::open((path / "conop.dbf").string(), {});
      for (int i = 1; i < operators; ++i) {
        conop->append();
        conop->fieldPut("OP", rt::Value::string("OP" + std::to_string(100000 + i)));
      }
      conop->append();
      conop->fieldPut("OP", rt::Value::string("ROSSI"));
      conop->close();
    }
  }
  ~DataDir() { fs::remove_all(path); }
  void use() const {
    frame::StdSettings& s = frame::settings();
    std::string sep(1, fs::path::preferred_separator);
    s.cDirDati = path.string() + sep;
    s.cDirLog = (path / "log").string() + sep;
    s.cDirLogGen = s.cDirLog;
    s.cUtente = "ROSSI";
  }
};

void as(const char* user) {
  frame::settings().cUtente = user;
}

// One operation: prepare (not counted) and run; its figures are divided by per.
struct Operation {
  std::string name;
  const DataDir* dir;
  std::function<void()> prepare;
  std::function<void()> run;
  double per = 1;
};

struct Figures {
  bench::CallCounts calls;
  double localUs = 0, shareMs = 0;
};

bool tracing = false;

// The calls of one run, and the best time of several, without and with the delay: on the
// share, the run's time less what its waits lasted beyond the delay (the machine's other
// work).
Figures measure(bench::CountingFileSystem& fsys, const Operation& op, double delayUs) {
  Figures f;
  op.dir->use();
  if (op.prepare) op.prepare();
  fsys.setDelayMicroseconds(0);
  fsys.reset();
  if (tracing) {
    std::printf("  -- calls of %s\n", op.name.c_str());
    fsys.trace = [](const char* kind, const std::string& path) {
      std::printf("     %-10s %s\n", kind, fs::path(path).filename().string().c_str());
    };
  }
  op.run();
  fsys.trace = nullptr;
  f.calls = fsys.counts();
  for (int pass = 0; pass < 2; ++pass) {
    fsys.setDelayMicroseconds(pass == 0 ? 0 : delayUs);
    std::vector<double> t;
    for (int i = 0; i < (pass == 0 ? 15 : 5); ++i) {
      op.dir->use();
      if (op.prepare) op.prepare();
      fsys.reset();
      auto t0 = Clock::now();
      op.run();
      t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() -
                  fsys.overrunMicroseconds());
    }
    (pass == 0 ? f.localUs : f.shareMs) =
        *std::min_element(t.begin(), t.end()) / (pass == 0 ? 1 : 1000);
  }
  fsys.setDelayMicroseconds(0);
  return f;
}

// The figures of b less those of a: what b does more.
Figures difference(const Figures& a, const Figures& b) {
  Figures d = b;
  d.calls -= a.calls;
  d.localUs = b.localUs - a.localUs;
  d.shareMs = b.shareMs - a.shareMs;
  return d;
}

void printRow(const std::string& name, const Figures& f, double per, bool header) {
  if (header)
    std::printf("  %-44s %6s %6s %6s %6s %6s %6s %6s %7s | %7s %10s %9s\n", "operation", "opens",
                "reads", "writes", "locks", "stats", "closes", "other", "total", "flushes",
                "local us", "share ms");
  auto n = [&](long v) {
    char b[32];
    double x = v / per;
    if (x == static_cast<long>(x))
      std::snprintf(b, sizeof b, "%ld", static_cast<long>(x));
    else
      std::snprintf(b, sizeof b, x < 1 ? "%.2f" : "%.1f", x);
    return std::string(b);
  };
  const bench::CallCounts& c = f.calls;
  std::printf("  %-44s %6s %6s %6s %6s %6s %6s %6s %7s | %7s %10.1f %9.2f\n", name.c_str(),
              n(c.opens).c_str(), n(c.reads).c_str(), n(c.writes).c_str(), n(c.locks).c_str(),
              n(c.stats).c_str(), n(c.closes).c_str(), n(c.others).c_str(), n(c.total()).c_str(),
              n(c.flushes).c_str(), f.localUs / per, f.shareMs / per);
}

}  // namespace

int main(int argc, char** argv) {
  double delayMs = 0.2;
  if (const char* e = std::getenv("PX_BENCH_DELAY_MS")) delayMs = std::atof(e);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc)
      delayMs = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--trace") == 0)
      tracing = true;
  }
  if (delayMs < 0) delayMs = 0;

  frame::installEmbeddedTables();
  rt::setErrorHandler(
      [](const rt::ErrorInfo& e) { std::printf("  error reported: %s\n", e.description.c_str()); });
  locking::notices().warn = [](std::string_view) {};
  nTimL = 1;
  frame::settings().lSconti = true;

  // The sample, its register without deleted entries; one whose register a BMRec of 100
  // records left with 100 deleted entries (reused by later appends, passed over by walks).
  DataDir sample("sample", 0), after("bmrec", 0), five("five", 5), many("many", 5000);
  bench::CountingFileSystem fsys;
  fsys.install();

  Records articoli("ARTICOLI", 100);
  // The register emptied of every operator's entries (not counted).
  auto clean = [] {
    std::string user = frame::settings().cUtente;
    locking::acLock("ROSSI", "");
    locking::acLock("BIANCHI", "");
    as(user.c_str());
  };
  auto roundTrip = [&] {
    if (!locking::bRec(articoli, 7, 1, "bench").empty()) std::printf("  unexpected refusal\n");
    locking::uRec(articoli, 7);
  };

  // A poll of a record that BIANCHI holds: BRec waits for one tick of a clock that ticks
  // after k readings, that is after k polls. k polls less 1 poll, divided by k - 1.
  auto heldWait = [&](int k) {
    return [&articoli, k] {
      int readings = 0;
      rt::FunctionClock ticking(
          [&] { return rt::LocalTime{2014, 7, 28, 8, 0, ++readings <= k ? 0 : 1}; });
      rt::ClockScope scope(ticking);
      std::string who = locking::bRec(articoli, 5, 1, "bench");
      if (who != "BIANCHI") std::printf("  unexpected holder '%s'\n", who.c_str());
    };
  };
  auto holdFive = [&] {
    clean();
    as("BIANCHI");
    locking::bRec(articoli, 5, 1, "");
    as("ROSSI");
  };

  Records movimenti("MOVIMENT", 100);
  auto aclockPrepare = [&] {
    clean();
    as("BIANCHI");
    for (uint32_t r = 1; r <= 4; ++r)
      locking::bRec(articoli, r, 1, "");
    as("ROSSI");
    locking::bRec(articoli, 9, 1, "");
  };

  const std::string c001 = rt::padRight("C001", 30), c002 = rt::padRight("C002", 30);
  const std::string f001 = rt::padRight("F001", 30), f002 = rt::padRight("F002", 30);

  std::vector<Operation> ops = {
      {"BRec+URec", &sample, clean, roundTrip},
      {"BRec+URec, 5 operators in CONOP", &five, clean, roundTrip},
      {"BRec+URec, 5,000 operators in CONOP", &many, clean, roundTrip},
      {"BMRec of 100 records, per record", &after, clean,
       [&] {
         if (!locking::bmRec(movimenti, 1, "bench").empty()) std::printf("  unexpected refusal\n");
       },
       100},
      {"BRec+URec, 100 deleted entries in LOCK", &after, clean, roundTrip},
      {"BFile+UFile", &sample, clean,
       [] {
         if (!locking::bFile(rt::Value::string("STAMPE"), 1, false, "bench"))
           std::printf("  unexpected refusal\n");
         locking::uFile(rt::Value::string("STAMPE"));
       }},
      {"ACLock (5 entries, 1 of the operator)", &sample, aclockPrepare,
       [] { locking::acLock("ROSSI", "bench"); }},
      {"IvaCod2Ali", &sample, nullptr, [] { pricing::ivaCod2Ali("22"); }},
      {"Sconto (an article row)", &sample, nullptr,
       [&] {
         pricing::sconto({"V", c001, "BAR", f001, rt::padRight("CAFFE", 25),
                          rt::padRight("GRANI", 25), rt::padRight("A001", 20)});
       }},
      {"Sconto (both passes, 15 seeks)", &sample, nullptr,
       [&] {
         pricing::sconto({"V", c002, "RISTORANTI", f002, rt::padRight("VINI", 25),
                          rt::padRight("ROSSI", 25), rt::padRight("A002", 20)});
       }},
      {"FCosto (article by code, a sale, discounts)", &sample, nullptr,
       [&] { pricing::fcosto(rt::Value::string("A001"), c001, "V"); }},
      {"LogG", &sample, nullptr, [] { logging::logG("a", "bench: one line of the log"); }},
  };

  std::printf(
      "File-system calls per operation, and its time (best of several runs) on the "
      "local disk\nand on a share where every call waits %.2f ms (PX_BENCH_DELAY_MS or "
      "--delay-ms);\nflushes are no round trip and not in the total.\n",
      delayMs);
  bool header = true;
  for (const Operation& op : ops) {
    Figures f = measure(fsys, op, delayMs * 1000);
    printRow(op.name, f, op.per, header);
    header = false;
    if (op.name == "BRec+URec") {
      // The poll of a held record, between the round trip and the rest.
      Operation one{"", &sample, holdFive, heldWait(1)},
          many21{"", &sample, holdFive, heldWait(21)};
      Figures a = measure(fsys, one, delayMs * 1000), b = measure(fsys, many21, delayMs * 1000);
      printRow("BRec on a held record, per poll", difference(a, b), 20, false);
      clean();
    }
  }
  return 0;
}
