// Writes cut short by a failing file operation: for every n, the n-th operation of a series
// of writes (appends with page splits, changes that free pages, deletions, appends that take
// deleted records again) fails once, or from then on; the table, opened again, holds every
// write done before and the failed one done or not, and its index agrees with its records.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/table/dbf/write_script_test.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

using namespace testing;

class WriteFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::setErrorHandler([](const rt::ErrorInfo&) {});
    setLockWaitMilliseconds(1);
    path_ = base_.file("t.dbf");
    createScriptTable(path_);
    auto t = openScriptTable(path_);
    start_ = runTracked(*t, scriptSteps(true), {}).before;
    ASSERT_FALSE(t->failed());
  }
  void TearDown() override {
    setLockWaitMilliseconds(10000);
    rt::setErrorHandler(nullptr);
  }
  void copyTo(const px::testing::TempDir& d) {
    for (const char* f : {"t.dbf", "t.cdx"})
      std::filesystem::copy_file(base_.file(f), d.file(f));
  }

  px::testing::TempDir base_;
  std::string path_;
  Records start_;
};

TEST_F(WriteFaultsTest, AnOperationFailingAtAnyPointLeavesEachWriteDoneOrNot) {
  const std::vector<Step> steps = scriptSteps(false);
  long total = 0;
  {
    px::testing::TempDir d;
    copyTo(d);
    px::testing::FaultyFileSystem fs;
    fs.install();
    auto t = openScriptTable(d.file("t.dbf"));
    ASSERT_EQ(runTracked(*t, steps, start_).step, steps.size());
    t.reset();
    total = fs.operations();
  }
  int runs = 0, cut = 0;
  for (bool persistent : {false, true}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + (persistent ? " and later ones" : "") +
                   " failing");
      px::testing::TempDir d;
      copyTo(d);
      InFlight f{0, start_, 0, ""};
      {
        px::testing::FaultyFileSystem fs;
        fs.failAt(n, persistent);
        fs.install();
        try {
          auto t = openScriptTable(d.file("t.dbf"));
          f = runTracked(*t, steps, start_);
        } catch (const TableError&) {
          // not opened: nothing written
        }
      }
      ++runs;
      if (f.step < steps.size()) ++cut;
      std::unique_ptr<DbfTable> t;
      try {
        t = openScriptTable(d.file("t.dbf"));
      } catch (const TableError& e) {
        FAIL() << "cannot be opened again: " << e.what();
      }
      expectBeforeOrAfter(*t, f);
      if (HasFailure()) return;
    }
  }
  std::printf(
      "[ figures  ] %d runs (%ld operations, each failing once and from then on), %d "
      "cut short by the failure; 0 left damaged\n",
      runs, total, cut);
}

}  // namespace
}  // namespace px::table::dbf
