// Writes cut short by the death of their process: a child process runs a series of writes
// (appends with page splits, changes that free pages, deletions, appends that take deleted
// records again) and ends just before its k-th write to the disk, for every k; then the
// table, opened again, holds every write done before and the one in progress done or not,
// and its index agrees with its records. POSIX only (fork).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/table/dbf/write_script_test.h"
#include "tests/support/die_at_write.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

using namespace testing;

TEST(WriteKillsTest, AProcessKilledBeforeAnyOfItsWritesLeavesEachWriteDoneOrNot) {
  rt::setErrorHandler([](const rt::ErrorInfo&) {});
  px::testing::TempDir base;
  const std::string path = base.file("t.dbf");
  createScriptTable(path);
  Records start;
  {
    auto t = openScriptTable(path);
    start = runTracked(*t, scriptSteps(true), {}).before;
  }
  const std::vector<Step> steps = scriptSteps(false);
  auto copyTo = [&](const px::testing::TempDir& d) {
    for (const char* f : {"t.dbf", "t.cdx"})
      std::filesystem::copy_file(base.file(f), d.file(f));
  };
  // The run without a kill: what each step leaves, and the writes made up to its end.
  std::vector<InFlight> inFlight;
  std::vector<long> writesAfter;
  {
    px::testing::TempDir d;
    copyTo(d);
    px::testing::DieAtWrite counter(0);
    auto t = openScriptTable(d.file("t.dbf"));
    Records model = start;
    for (size_t i = 0; i < steps.size(); ++i) {
      InFlight f = runTracked(*t, {steps[i]}, model);
      ASSERT_EQ(f.step, 1u);
      // What step i may leave: the records before it and the one it writes.
      InFlight g{i, model, 0, ""};
      for (const auto& [rec, bytes] : f.before)
        if (!model.count(rec) || model[rec] != bytes) g.rec = rec, g.bytes = bytes;
      inFlight.push_back(g);
      model = f.before;
      writesAfter.push_back(counter.writes());
    }
    t.reset();
    writesAfter.back() = counter.writes();
  }
  int kills = 0;
  for (long k = 1; k <= writesAfter.back(); ++k) {
    size_t step = 0;
    while (step + 1 < steps.size() && writesAfter[step] < k)
      ++step;
    SCOPED_TRACE("killed before write " + std::to_string(k) + ", in step " + std::to_string(step));
    px::testing::TempDir d;
    copyTo(d);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      px::testing::DieAtWrite die(k);
      auto t = openScriptTable(d.file("t.dbf"));
      runTracked(*t, steps, start);
      t.reset();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3) << "the run made fewer writes than counted";
    ++kills;
    std::unique_ptr<DbfTable> t;
    try {
      t = openScriptTable(d.file("t.dbf"));
    } catch (const TableError& e) {
      FAIL() << "cannot be opened again: " << e.what();
    }
    expectBeforeOrAfter(*t, inFlight[step]);
    if (HasFailure()) return;
  }
  std::printf("[ figures  ] %d kills, one before each write of %zu steps; 0 left damaged\n", kills,
              steps.size());
  rt::setErrorHandler(nullptr);
}

}  // namespace
}  // namespace px::table::dbf
