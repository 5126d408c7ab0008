// The lock register when a workstation dies in the middle of a call: a child process is
// ended (_exit) just before its k-th write to the data directory, for every k until the
// call completes. Another workstation then finds the register sound, or refused, never a
// grant of what a finished call left held. POSIX only (fork).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/locking/register_fixture.h"
#include "library/tables/datadir.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/check.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/clock.h"
#include "tests/support/die_at_write.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

extern "C" int32_t nTimL;

namespace px::locking {
namespace {

using rt::Value;

class RegisterKillsTest : public RegisterOnFilesTest {
 protected:
  bool entry(const std::string& f, const std::string& n, const std::string& u) {
    auto e = liveEntries(dir_->file("lock.dbf"), "");
    return std::find(e.begin(), e.end(), f + "|" + n + "|" + u) != e.end();
  }

  // For k = 1, 2, ... a child runs call as ROSSI and dies before its k-th write; then
  // check runs as another workstation. Answers the count of kills.
  template <typename Call, typename Check>
  int killLoop(const char* name, Call call, Check check, int held = 0) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(name) + " killed before write " + std::to_string(k));
      freshDirectory(held);
      if (HasFatalFailure()) return k;
      std::fflush(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        testing::DieAtWrite die(k);
        as("ROSSI");
        call();
        _exit(0);  // the call completed before its k-th write
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) return k - 1;
      // Another workstation: its opening repairs what the dead one left.
      auto lock = table::dbf::DbfTable::open(dir_->file("lock.dbf"), {.readOnly = true});
      table::dbf::CheckReport r = table::dbf::checkTable(*lock);
      lock->close();
      EXPECT_TRUE(r.ok()) << r.faults.front();
      check(r);
      if (HasFailure()) return k;
    }
  }

  // The count of entries that BIANCHI must hold on records 100 and on so that ROSSI's entry
  // for record 4 splits a page of the register's index.
  int heldForASplit() {
    for (int held = 8; held < 400; ++held) {
      freshDirectory(held);
      const auto before = std::filesystem::file_size(dir_->file("lock.cdx"));
      as("ROSSI");
      EXPECT_EQ(bRec(*articles_, 4, 1, ""), "");
      if (std::filesystem::file_size(dir_->file("lock.cdx")) > before) return held;
    }
    ADD_FAILURE() << "no entry splits a page";
    return 0;
  }
};

// The dead workstation was never answered, so whatever it was granting is no grant; what
// must hold is that every entry committed before (ROSSI's record 3 and file ARCHIVI) still
// holds against another operator, and that a committed entry of the dead call does too.
TEST_F(RegisterKillsTest, AWorkstationKilledAtAnyWriteLeavesEveryCommittedEntryHolding) {
  int unsound = 0;
  auto committedStillHold = [&](const table::dbf::CheckReport& r, bool record3) {
    if (!r.ok()) ++unsound;
    as("BIANCHI");
    if (record3) {
      EXPECT_EQ(bRec(*articles_, 3, 1, ""), "ROSSI");
    }
    EXPECT_FALSE(bFile(Value::string("ARCHIVI"), 1, false, ""));
  };
  int brec = killLoop(
      "BRec", [&] { bRec(*articles_, 4, 1, ""); },
      [&](const auto& r) {
        bool committed = entry("ARTICOLI", "4", "ROSSI") && r.ok();
        committedStillHold(r, true);
        if (committed) {
          EXPECT_EQ(bRec(*articles_, 4, 1, ""), "ROSSI");
        }
      });
  int bmrec = killLoop(
      "BMRec", [&] { bmRec(*articles_, 1, ""); },
      [&](const auto& r) { committedStillHold(r, true); });
  int bfile = killLoop(
      "BFile", [&] { bFile(Value::string("LISTINI"), 1, false, ""); },
      [&](const auto& r) {
        bool committed = entry("LISTINI", "", "ROSSI") && r.ok();
        committedStillHold(r, true);
        if (committed) {
          EXPECT_FALSE(bFile(Value::string("LISTINI"), 1, false, ""));
        }
      });
  int urec = killLoop(
      "URec", [&] { uRec(*articles_, 3); }, [&](const auto& r) { committedStillHold(r, false); });
  // ROSSI's entry splits a page of the index, among BIANCHI's entries: every one of them
  // still holds against ROSSI.
  const int held = heldForASplit();
  int split = killLoop(
      "BRec with a split", [&] { bRec(*articles_, 4, 1, ""); },
      [&](const auto& r) {
        committedStillHold(r, true);
        as("ROSSI");
        for (int i = 0; i < held; ++i) {
          EXPECT_EQ(bRec(*articles_, uint32_t(100 + i), 1, ""), "BIANCHI") << 100 + i;
        }
      },
      held);
  std::printf(
      "[ figures  ] calls killed before each of their writes: BRec %d, BMRec %d, BFile %d, URec "
      "%d, BRec splitting a page among %d entries %d; registers left unsound: %d\n",
      brec, bmrec, bfile, urec, held, split, unsound);
}

}  // namespace
}  // namespace px::locking
