// The fixture of the lock register's tests on real files: the library's own LOCK and CONOP
// opened by the embedded driver from a data directory, the register's notices and the
// runtime's errors kept for the test to look at, a clock one second on at each reading (a
// wait of n seconds polls n times), short waits for the table locks, and ARTICOLI, the
// host's business table of four records whose records are locked.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/tables/datadir.h"
#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/clock.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

extern "C" int32_t nTimL;

namespace px::locking {

class RegisterOnFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = notices();
    table::clearClasses();
    frame::installEmbeddedTables();
    frame::settings() = frame::StdSettings{};
    notices().log = [this](std::string_view k, std::string_view t) {
      logs_.push_back(std::string(k) + "|" + std::string(t));
    };
    notices().warn = [this](std::string_view t) { warnings_.emplace_back(t); };
    rt::setErrorHandler([this](const rt::ErrorInfo& e) { errors_.push_back(e); });
    nTimL = 1;
    savedClock_ = &rt::setClock(clock_);
    table::dbf::setLockWaitMilliseconds(20);
    auto data = std::make_shared<px::testing::MemoryTableData>();
    data->name = "ARTICOLI";
    for (int i = 0; i < 4; ++i)
      data->addRow({});
    articles_ = std::make_unique<px::testing::MemoryTable>(data);
  }
  void TearDown() override {
    table::dbf::setLockWaitMilliseconds(10000);
    rt::setErrorHandler(nullptr);
    rt::setClock(*savedClock_);
    notices() = saved_;
    table::clearClasses();
    table::setDefaultDriver({});
    frame::settings() = frame::StdSettings{};
  }

  // A sample data directory where BIANCHI holds ARTICOLI record 2 and the file STAMPE, and
  // ROSSI record 3 and the file ARCHIVI; with held, BIANCHI also holds the records 100 to
  // 100 + held - 1 of ARTICOLI and ROSSI record 5 (which fills the page that one more
  // entry then splits). The notices of its making are forgotten.
  void freshDirectory(int held = 0) {
    dir_ = std::make_unique<px::testing::TempDir>();
    tables::createDataDirectory(dir_->path(), true);
    frame::settings() = frame::StdSettings{};
    frame::settings().cDirDati = dir_->path();
    if (held > 0) {
      auto t = table::dbf::DbfTable::open(dir_->file("lock.dbf"), {});
      for (int i = 0; i < held; ++i) {
        ASSERT_TRUE(t->append());
        t->fieldPut("F", rt::Value::string("ARTICOLI"));
        t->fieldPut("N", rt::Value::string(rt::padLeft(std::to_string(100 + i), 10)));
        t->fieldPut("U", rt::Value::string("BIANCHI"));
      }
      t->close();
    }
    as("BIANCHI");
    ASSERT_EQ(bRec(*articles_, 2, 1, ""), "");
    ASSERT_TRUE(bFile(rt::Value::string("STAMPE"), 1, false, ""));
    as("ROSSI");
    ASSERT_EQ(bRec(*articles_, 3, 1, ""), "");
    ASSERT_TRUE(bFile(rt::Value::string("ARCHIVI"), 1, false, ""));
    if (held > 0) {
      ASSERT_EQ(bRec(*articles_, 5, 1, ""), "");
    }
    forgetNotices();
  }
  // The data directory the library works on.
  void useDirectory(const std::string& dir) { frame::settings().cDirDati = dir; }
  void as(const char* user) { frame::settings().cUtente = user; }
  void forgetNotices() {
    logs_.clear();
    warnings_.clear();
    errors_.clear();
  }
  // The texts of the log lines, without their kind.
  std::vector<std::string> logTexts() const {
    std::vector<std::string> out;
    for (const std::string& l : logs_)
      out.push_back(l.substr(l.find('|') + 1));
    return out;
  }
  // The live entries of the register read from the table file itself, as "F|N|U", in the
  // order given ("" the natural order).
  std::vector<std::string> liveEntries(const std::string& lockPath, const char* order) {
    auto t = table::dbf::DbfTable::open(lockPath, {.readOnly = true});
    t->setOrder(order);
    std::vector<std::string> out;
    for (t->goTop(); !t->eof(); t->skip(1))
      out.push_back(std::string(rt::trimRight(t->fieldGet("F").asString())) + "|" +
                    std::string(rt::trimBlanks(t->fieldGet("N").asString())) + "|" +
                    std::string(rt::trimRight(t->fieldGet("U").asString())));
    return out;
  }

  std::unique_ptr<px::testing::TempDir> dir_;  // freshDirectory's
  Notices saved_;
  px::testing::SteppingClock clock_;
  rt::Clock* savedClock_ = nullptr;
  std::vector<std::string> logs_;  // "kind|text"
  std::vector<std::string> warnings_;
  std::vector<rt::ErrorInfo> errors_;
  std::unique_ptr<px::testing::MemoryTable> articles_;
};

}  // namespace px::locking
