// One contract for every implementation of the host table interface: the embedded driver
// over real files, the test tables in memory, and a host class through the C interface.
// Each is told to fail the same way (every operation from now on), and must then say so.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "library/frame/embedded.h"
#include "library/frame/handles.h"
#include "library/frame/settings.h"
#include "pelmarx.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/faulty_files.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

namespace px::table {
namespace {

using rt::Value;

// An implementation under the contract: instances of one shared table of three records
// whose active order is CODICE, appended as "0003", "0001", "0002".
struct Impl {
  virtual ~Impl() = default;
  virtual TablePtr open() = 0;
  virtual void breakAll() = 0;  // every operation from now on fails
};

struct Embedded : Impl {
  testing::TempDir dir;
  std::unique_ptr<testing::FaultyFileSystem> faulty;
  Embedded() {
    dbf::createTable(dir.file("codici.dbf"), {{"CODICE", 'C', 4, 0}, {"NOME", 'C', 10, 0}},
                     {{"CODICE", "CODICE", ""}});
    auto t = dbf::DbfTable::open(dir.file("codici.dbf"), {});
    for (const char* c : {"0003", "0001", "0002"}) {
      t->append();
      t->fieldPut("CODICE", Value::string(c));
    }
    t->close();
    dbf::setLockWaitMilliseconds(20);
    // Every file is opened through a file system that can be told to fail.
    faulty = std::make_unique<testing::FaultyFileSystem>();
    faulty->install();
  }
  ~Embedded() override {
    dbf::setLockWaitMilliseconds(10000);
    frame::settings() = frame::StdSettings{};
  }
  // As the library opens a class that the host does not register: through the embedded
  // driver over the data directory, shared and writable.
  TablePtr open() override {
    frame::settings().cDirDati = dir.path();
    frame::installEmbeddedTables();
    auto t = openTable("CODICI", kSharedReadWrite);
    setDefaultDriver({});
    return t;
  }
  void breakAll() override { faulty->failAt(faulty->operations() + 1, true); }
};

std::shared_ptr<testing::MemoryTableData> memoryData() {
  auto d = std::make_shared<testing::MemoryTableData>();
  d->name = "CODICI";
  d->addField("CODICE", Value::string("    "));
  d->addField("NOME", Value::string(std::string(10, ' ')));
  d->addOrder("CODICE",
              [](const testing::MemoryTableData::Row& r) { return r.at("CODICE").asString(); });
  for (const char* c : {"0003", "0001", "0002"})
    d->addRow({{"CODICE", Value::string(c)}});
  return d;
}

void breakMemory(testing::MemoryTableData& d) {
  const Failure f{FailureKind::Io, 5, "CODICI: the share is gone"};
  for (const char* op : {"open", "seek", "goTop", "skip", "fieldGet", "fieldPut", "append",
                         "delete", "commit", "lockFile"})
    d.failOn[op] = f;
}

struct Memory : Impl {
  std::shared_ptr<testing::MemoryTableData> data = memoryData();
  TablePtr open() override {
    testing::registerMemoryClass("CODICI", data);
    auto t = openTable("CODICI", {});
    unregisterClass("CODICI");
    return t;
  }
  void breakAll() override { breakMemory(*data); }
};

// A host class written against the C interface, over the memory tables: what a host that
// reports its failures through last_error looks like to the library.
struct Host : Impl {
  std::shared_ptr<testing::MemoryTableData> data = memoryData();
  static testing::MemoryTable& m(void* self) { return *static_cast<testing::MemoryTable*>(self); }
  static std::string text(const char* s) { return s ? s : ""; }
  static PxObjectOps ops() {
    PxObjectOps o{};
    o.size = sizeof o;
    o.text = [](void* s) PELMARX_CALL { return frame::newHandle(Value::string(m(s).text())); };
    o.set_order = [](void* s, const char* n)
                      PELMARX_CALL -> int32_t { return m(s).setOrder(text(n)); };
    o.seek = [](void* s, const char* k) PELMARX_CALL -> int32_t { return m(s).seek(text(k)); };
    o.order_scope = [](void* s, int32_t w, const char* k)
                        PELMARX_CALL { m(s).orderScope(w, text(k)); };
    o.go_top = [](void* s) PELMARX_CALL { m(s).goTop(); };
    o.skip = [](void* s, int32_t n) PELMARX_CALL { m(s).skip(n); };
    o.eof = [](void* s) PELMARX_CALL -> int32_t { return m(s).eof(); };
    o.recno = [](void* s) PELMARX_CALL { return m(s).recNo(); };
    o.go_to = [](void* s, uint32_t r) PELMARX_CALL { m(s).goTo(r); };
    o.field_get = [](void* s, const char* n)
                      PELMARX_CALL { return frame::newHandle(m(s).fieldGet(text(n))); };
    o.field_put = [](void* s, const char* n, const PxValue* v)
                      PELMARX_CALL { m(s).fieldPut(text(n), frame::valueOf(v, "field_put")); };
    o.append = [](void* s) PELMARX_CALL -> int32_t { return m(s).append(); };
    o.delete_record = [](void* s) PELMARX_CALL -> int32_t { return m(s).deleteRecord(); };
    o.commit = [](void* s) PELMARX_CALL { m(s).commit(); };
    o.close = [](void* s) PELMARX_CALL { m(s).close(); };
    o.release = [](void* s) PELMARX_CALL { delete &m(s); };
    o.lock_file = [](void* s) PELMARX_CALL -> int32_t { return m(s).lockFile(); };
    o.unlock_file = [](void* s) PELMARX_CALL { m(s).unlockFile(); };
    // The failure of the latest call: the memory table keeps its first, as the host's
    // own table layer would keep its last error.
    o.last_error = [](void* s, PxError* e) PELMARX_CALL -> int32_t {
      if (!m(s).failed()) return 0;
      static thread_local std::string reason;
      reason = m(s).failure().reason;
      e->gen_code = PX_EG_READ;
      e->os_code = m(s).failure().osCode;
      e->description = reason.c_str();
      return 1;
    };
    return o;
  }
  TablePtr open() override {
    PxObjectOps o = ops();
    px_register_table_class(
        "CODICI",
        [](void* ctx, const PxValue*) PELMARX_CALL -> void* {
          auto* d = static_cast<std::shared_ptr<testing::MemoryTableData>*>(ctx);
          if ((*d)->failOn.count("open")) return nullptr;  // the host's open failed
          return new testing::MemoryTable(*d);
        },
        &o, &data);
    auto t = openTable("CODICI", {});
    px_unregister_table_class("CODICI");
    return t;
  }
  void breakAll() override { breakMemory(*data); }
};

class TableContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    rt::setErrorHandler([this](const rt::ErrorInfo& e) { errors_.push_back(e); });
    if (GetParam() == "embedded") impl_ = std::make_unique<Embedded>();
    if (GetParam() == "memory") impl_ = std::make_unique<Memory>();
    if (GetParam() == "host") impl_ = std::make_unique<Host>();
  }
  void TearDown() override {
    impl_.reset();
    rt::setErrorHandler(nullptr);
  }
  static std::string code(Table& t) {
    return std::string(rt::trimRight(t.fieldGet("CODICE").asString()));
  }
  std::unique_ptr<Impl> impl_;
  std::vector<rt::ErrorInfo> errors_;
};

TEST_P(TableContract, NavigatesInOrderSeeksAndScopes) {
  auto t = impl_->open();
  std::vector<std::string> seen;
  for (t->goTop(); !t->eof(); t->skip(1))
    seen.push_back(code(*t));
  EXPECT_EQ(seen, (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_TRUE(t->seek("0002"));
  EXPECT_EQ(code(*t), "0002");
  EXPECT_FALSE(t->seek("9"));
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->fieldGet("CODICE").asString(), "    ");  // blank at end-of-file
  t->orderScope(0, "0002");
  t->orderScope(1, "0002");
  t->goTop();
  EXPECT_EQ(code(*t), "0002");
  t->skip(1);
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->failed());
  t->close();
}

TEST_P(TableContract, WritesAreSeenByTheNextInstance) {
  auto t = impl_->open();
  ASSERT_TRUE(t->append());
  t->fieldPut("CODICE", Value::string("0004"));
  t->commit();
  ASSERT_TRUE(t->seek("0002"));
  EXPECT_TRUE(t->deleteRecord());
  t->close();
  auto u = impl_->open();
  EXPECT_TRUE(u->seek("0004"));
  EXPECT_FALSE(u->seek("0002"));
  EXPECT_TRUE(u->lockFile());
  u->unlockFile();
  EXPECT_FALSE(u->failed());
  u->close();
}

TEST_P(TableContract, AFailureIsKeptReadsEndAndWritesAreRefused) {
  auto t = impl_->open();
  t->goTop();
  ASSERT_FALSE(t->eof());
  impl_->breakAll();
  t->goTop();
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->failed());
  EXPECT_NE(t->failure().kind, FailureKind::None);
  EXPECT_FALSE(t->failure().reason.empty());
  EXPECT_FALSE(t->seek("0001"));
  EXPECT_FALSE(t->append());
  t->close();
  // An instance opened while everything fails says so from the start.
  auto u = impl_->open();
  EXPECT_TRUE(u->failed());
  EXPECT_TRUE(u->eof());
  EXPECT_FALSE(u->append());
  EXPECT_FALSE(u->lockFile());
}

std::string implName(const ::testing::TestParamInfo<std::string>& p) {
  return p.param;
}
INSTANTIATE_TEST_SUITE_P(EveryImplementation, TableContract,
                         ::testing::Values("embedded", "memory", "host"), implName);

TEST(TableContractBlank, ABlankTableHoldsNothingAndAFailedOneSaysWhy) {
  auto b = blankTable("IVA");
  b->goTop();
  EXPECT_TRUE(b->eof());
  EXPECT_FALSE(b->failed());
  EXPECT_FALSE(b->append());
  EXPECT_TRUE(b->failed());  // a write to a table that holds nothing
  auto f = failedTable("LOCK", {FailureKind::Damaged, 0, "lock.cdx: corrupt index"});
  EXPECT_TRUE(f->failed());
  EXPECT_EQ(f->failure().reason, "lock.cdx: corrupt index");
  EXPECT_FALSE(f->lockFile());
  EXPECT_FALSE(f->append());
  EXPECT_EQ(f->failure().kind, FailureKind::Damaged);  // the first failure stays
}

TEST(TableContractOpen, AClassThatCannotBeOpenedIsReportedWithItsReason) {
  std::vector<rt::ErrorInfo> errors;
  rt::setErrorHandler([&](const rt::ErrorInfo& e) { errors.push_back(e); });
  registerClass("LOCK", [](const std::vector<Value>&) {
    return failedTable("LOCK", {FailureKind::Damaged, 0,
                                "S:/dati/lock.cdx: corrupt index: tag directory key length 0"});
  });
  auto t = openTable("LOCK", {});
  unregisterClass("LOCK");
  rt::setErrorHandler(nullptr);
  EXPECT_TRUE(t->failed());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].description,
            "table class LOCK cannot be opened: S:/dati/lock.cdx: corrupt index: tag directory key "
            "length 0");
  EXPECT_EQ(errors[0].subCode, rt::kSubTableOpen);
}

}  // namespace
}  // namespace px::table
