// The lock register on a real data directory while the file system fails: the N-th file
// operation of a call fails once, or from then on, for every N until the call completes.
// After each run, read back with a sound file system: no grant without its entry, no grant
// of what another operator holds, and every refusal for a failure reported with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/locking/register_fixture.h"
#include "library/tables/datadir.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/clock.h"
#include "tests/support/faulty_files.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

extern "C" int32_t nTimL;

namespace px::locking {
namespace {

using rt::Value;

const std::string kUnavailableText = "ARCHIVIO LOCK NON DISPONIBILE";

class RegisterFaultsTest : public RegisterOnFilesTest {
 protected:
  // The live entries of the register read from the table file itself, as "F|N|U".
  std::multiset<std::string> entries() {
    auto e = liveEntries(dir_->file("lock.dbf"), "");
    return {e.begin(), e.end()};
  }
  bool reportedFailure() const {
    bool logged = false;
    for (auto& l : logs_)
      logged = logged || l.rfind("e|Archivio Lock", 0) == 0;
    bool handled = false;
    for (auto& e : errors_)
      handled = handled || e.subCode == rt::kSubLockUnavailable || e.subsystem == "DBF";
    return logged && handled;
  }

  // Runs call with the n-th file operation failing (once or from then on); false when the
  // call made fewer operations than n (nothing failed).
  template <typename Call>
  bool underFault(long n, bool persistent, Call call) {
    testing::FaultyFileSystem faulty;
    faulty.install();
    faulty.failAt(n, persistent);
    call();
    return faulty.failed();
  }

  // The fault loop over one operation: for every n and both kinds of failure, a fresh
  // directory, the call under the fault, then check(outcome) with a sound file system.
  template <typename Call, typename Check>
  void loop(const char* name, Call call, Check check) {
    std::map<std::string, int> outcomes;
    int runs = 0;
    for (bool persistent : {false, true}) {
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(name) + " failing at operation " + std::to_string(n) +
                     (persistent ? " and after" : " once"));
        freshDirectory();
        if (HasFatalFailure()) return;
        std::string outcome;
        bool fired = underFault(n, persistent, [&] { outcome = call(); });
        if (!fired) break;
        ++runs;
        ++outcomes[outcome];
        check(outcome);
        if (HasFailure()) return;
      }
    }
    std::cout << "[ figures  ] " << name << ": " << runs << " runs;";
    for (auto& [o, k] : outcomes)
      std::cout << " \"" << o << "\" " << k;
    std::cout << "\n";
  }
};

TEST_F(RegisterFaultsTest, BRecGrantsOnlyWhatItWrote) {
  loop(
      "BRec", [&] { return bRec(*articles_, 4, 1, "n"); },
      [&](const std::string& outcome) {
        bool written = entries().count("ARTICOLI|4|ROSSI") == 1;
        if (outcome == "") {
          EXPECT_TRUE(written);
          as("BIANCHI");
          EXPECT_EQ(bRec(*articles_, 4, 1, ""), "ROSSI");  // nobody else gets it
        } else {
          EXPECT_TRUE(outcome == kUnavailableText || outcome == "DISCONNESSO") << outcome;
          // An entry left by a refused grant is one the operator is told of.
          if (written) {
            EXPECT_EQ(warnings_, std::vector<std::string>{kUnlockFailed});
          }
          if (outcome == kUnavailableText) {
            EXPECT_TRUE(reportedFailure());
          }
        }
      });
  // A record held by another operator is never granted, whatever fails.
  loop(
      "BRec of a held record", [&] { return bRec(*articles_, 2, 1, "n"); },
      [&](const std::string& outcome) {
        EXPECT_NE(outcome, "");
        EXPECT_EQ(entries().count("ARTICOLI|2|ROSSI"), 0u);
      });
}

TEST_F(RegisterFaultsTest, BMRecGrantsEveryRecordOrNone) {
  loop(
      "BMRec", [&] { return bmRec(*articles_, 1, "n"); },
      [&](const std::string& outcome) {
        auto e = entries();
        size_t mine =
            e.count("ARTICOLI|1|ROSSI") + e.count("ARTICOLI|3|ROSSI") + e.count("ARTICOLI|4|ROSSI");
        // Record 2 is BIANCHI's: the pass never succeeds, and it leaves nothing behind
        // unless the undo itself failed, which the operator is told.
        EXPECT_NE(outcome, "");
        EXPECT_EQ(e.count("ARTICOLI|2|ROSSI"), 0u);
        if (mine > 1) {
          EXPECT_FALSE(warnings_.empty()) << outcome;
        }
      });
}

TEST_F(RegisterFaultsTest, BFileGrantsOnlyWhatItWrote) {
  loop(
      "BFile",
      [&] {
        return std::string(bFile(Value::string("LISTINI"), 1, true, "n") ? "granted" : "refused");
      },
      [&](const std::string& outcome) {
        bool written = entries().count("LISTINI||ROSSI") == 1;
        if (outcome == "granted") {
          EXPECT_TRUE(written);
          as("BIANCHI");
          EXPECT_FALSE(bFile(Value::string("LISTINI"), 1, false, ""));
        } else {
          // The refusal's warning, and the unlock warning for an entry that may have been
          // left behind (always when it was).
          EXPECT_GE(warnings_.size(), written ? 2u : 1u);
          EXPECT_LE(warnings_.size(), 2u);
        }
      });
  loop(
      "BFile of a held file",
      [&] {
        return std::string(bFile(Value::string("STAMPE"), 1, false, "n") ? "granted" : "refused");
      },
      [&](const std::string& outcome) {
        EXPECT_EQ(outcome, "refused");
        EXPECT_EQ(entries().count("STAMPE||ROSSI"), 0u);
      });
}

TEST_F(RegisterFaultsTest, AnUnlockThatFailsSaysSo) {
  loop(
      "URec",
      [&] {
        uRec(*articles_, 3);
        return std::string(warnings_.empty() ? "quiet" : "warned");
      },
      [&](const std::string& outcome) {
        // The entry is gone, or the operator was told it could not be removed.
        if (entries().count("ARTICOLI|3|ROSSI") == 1) {
          EXPECT_EQ(outcome, "warned");
        }
      });
  loop(
      "UFile",
      [&] {
        uFile(Value::string("ARCHIVI"));
        return std::string(warnings_.empty() ? "quiet" : "warned");
      },
      [&](const std::string& outcome) {
        if (entries().count("ARCHIVI||ROSSI") == 1) {
          EXPECT_EQ(outcome, "warned");
        }
      });
  loop(
      "ACLock",
      [&] {
        acLock("ROSSI", "");
        return std::string(logs_.empty() ? "quiet" : "logged");
      },
      [&](const std::string& outcome) {
        auto e = entries();
        if (e.count("ARTICOLI|3|ROSSI") + e.count("ARCHIVI||ROSSI") > 0) {
          EXPECT_EQ(outcome, "logged");
        }
        EXPECT_EQ(e.count("ARTICOLI|2|BIANCHI"), 1u);  // another operator's entries stay
      });
}

// A register that cannot be used as it is, whatever the cause: every grant is refused in
// time, nothing is written, and the reason names the file.
TEST_F(RegisterFaultsTest, ADamagedMissingOrHeldRegisterRefusesEveryGrant) {
  struct Case {
    const char* what;
    std::function<void(testing::TempDir&)> harm;
    std::function<std::unique_ptr<rt::File>(testing::TempDir&)> hold;  // a lock kept elsewhere
  } cases[] = {
      {"lock.cdx missing", [](testing::TempDir& d) { std::filesystem::remove(d.file("lock.cdx")); },
       nullptr},
      {"lock.dbf missing", [](testing::TempDir& d) { std::filesystem::remove(d.file("lock.dbf")); },
       nullptr},
      {"lock.cdx cut short",
       [](testing::TempDir& d) { std::filesystem::resize_file(d.file("lock.cdx"), 700); }, nullptr},
      {"the LOCK tag's root page overwritten",
       [](testing::TempDir& d) {
         auto f = rt::platformFileSystem().open(d.file("lock.cdx"), rt::OpenOptions::readWrite());
         uint8_t tagHeader[4];
         f->readAt(1536, tagHeader, 4);  // the first tag's header page: its root
         uint32_t root = tagHeader[0] | tagHeader[1] << 8 | tagHeader[2] << 16 | tagHeader[3] << 24;
         std::vector<uint8_t> junk(512, 0xFF);
         f->writeAt(root, junk.data(), junk.size());
       },
       nullptr},
      {"the structural-index flag cleared",
       [](testing::TempDir& d) {
         auto f = rt::platformFileSystem().open(d.file("lock.dbf"), rt::OpenOptions::readWrite());
         uint8_t zero = 0;
         f->writeAt(28, &zero, 1);
       },
       nullptr},
      {"the index lock held by another program", nullptr,
       [](testing::TempDir& d) {
         auto f = rt::platformFileSystem().open(d.file("lock.cdx"), rt::OpenOptions::readWrite());
         f->lock(0x7FFFFFFE, 1, true, false);
         return f;
       }},
      {"the whole table locked by another program", nullptr,
       [](testing::TempDir& d) {
         auto f = rt::platformFileSystem().open(d.file("lock.dbf"), rt::OpenOptions::readWrite());
         f->lock(0x40000000, 0x3FFFFFFE, true, false);
         return f;
       }},
      {"the header lock held by another program", nullptr,
       [](testing::TempDir& d) {
         auto f = rt::platformFileSystem().open(d.file("lock.dbf"), rt::OpenOptions::readWrite());
         f->lock(0x7FFFFFFE, 1, true, false);
         return f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshDirectory();
    ASSERT_FALSE(HasFatalFailure());
    auto before = entries();
    if (c.harm) c.harm(*dir_);
    std::unique_ptr<rt::File> held = c.hold ? c.hold(*dir_) : nullptr;
    as("ROSSI");
    EXPECT_EQ(bRec(*articles_, 4, 1, "n"), kUnavailableText);
    EXPECT_EQ(bmRec(*articles_, 1, "n"), kUnavailableText);
    EXPECT_FALSE(bFile(Value::string("LISTINI"), 1, false, "n"));
    EXPECT_TRUE(reportedFailure());
    held.reset();
    if (!c.harm) {
      EXPECT_EQ(entries(), before);  // nothing written, nothing left
    }
  }
}

}  // namespace
}  // namespace px::locking
