// The safe replace: a copy interrupted at any file operation leaves every target either
// as it was or whole and new, never partial.
#include "updater/safecopy.h"

#include <gtest/gtest.h>

#include "platform/runtime/files.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::upd {
namespace {

const std::string kOldBig(3 << 20, 'o');  // more than one chunk of the copy
const std::string kNewBig = std::string(5 << 20, 'n') + "end";

struct Fixture {
  testing::TempDir main, loc;
  Fixture() {
    main.write("a.exe", kNewBig);
    main.write("b.dll", "new library");
    main.write("c.dbf", "");
    loc.write("a.exe", kOldBig);
    loc.write("b.dll", "old library");
    // c.dbf is new to the local directory
  }
  // Copies the three files as the copy pass does: each one on its own.
  int copyAll() {
    int ok = 0;
    for (const char* f : {"a.exe", "b.dll", "c.dbf"})
      ok += copyWhole(main.file(f), loc.file(f));
    return ok;
  }
};

TEST(UpdaterSafeCopy, CopiesAndReplaces) {
  Fixture fx;
  EXPECT_EQ(fx.copyAll(), 3);
  EXPECT_EQ(fx.loc.read("a.exe"), kNewBig);
  EXPECT_EQ(fx.loc.read("b.dll"), "new library");
  EXPECT_TRUE(rt::platformFileSystem().exists(fx.loc.file("c.dbf")));
  EXPECT_FALSE(rt::platformFileSystem().exists(fx.loc.file("*.upvesk-new")));
}

TEST(UpdaterSafeCopy, AMissingSourceOrDirectoryFailsAndChangesNothing) {
  Fixture fx;
  EXPECT_FALSE(copyWhole(fx.main.file("nothere"), fx.loc.file("a.exe")));
  EXPECT_EQ(fx.loc.read("a.exe"), kOldBig);
  EXPECT_FALSE(copyWhole(fx.main.file("b.dll"), fx.loc.file("nodir/b.dll")));
}

TEST(UpdaterSafeCopy, AnInterruptedCopyLeavesEveryTargetOldOrNew) {
  long total;
  {
    Fixture fx;
    testing::FaultyFileSystem counter;
    counter.install();
    fx.copyAll();
    total = counter.operations();
  }
  ASSERT_GT(total, 10);
  for (bool persistent : {false, true}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE((persistent ? "from operation " : "operation ") + std::to_string(n));
      Fixture fx;
      int copied;
      {
        testing::FaultyFileSystem fs;
        fs.failAt(n, persistent);
        fs.install();
        copied = fx.copyAll();
        ASSERT_TRUE(fs.failed());
      }
      std::string a = fx.loc.read("a.exe"), b = fx.loc.read("b.dll");
      // A failure that changes nothing (a look for a file) may let every copy succeed;
      // then all of them are new.
      if (copied == 3) {
        EXPECT_TRUE(a == kNewBig && b == "new library");
      }
      EXPECT_TRUE(a == kOldBig || a == kNewBig) << "a.exe holds " << a.size() << " bytes";
      EXPECT_TRUE(b == "old library" || b == "new library") << b;
      // A failure once is cleaned up after; a failure that lasts may leave the temporary
      // file, never a partial target.
      if (!persistent) {
        EXPECT_FALSE(rt::platformFileSystem().exists(fx.loc.file("*.upvesk-new")));
      }
    }
  }
}

// A copy that stops part-way, as over a dropped network path or onto a full disk: the
// n-th copy writes the first half of its source, then fails.
class PartialCopies final : public rt::FileSystem {
 public:
  explicit PartialCopies(int n) : n_(n) { rt::setFileSystem(this); }
  ~PartialCopies() override { rt::setFileSystem(nullptr); }
  std::unique_ptr<rt::File> open(const std::string& p, const rt::OpenOptions& o) override {
    return in_.open(p, o);
  }
  bool exists(const std::string& p) override { return in_.exists(p); }
  bool copy(const std::string& from, const std::string& to) override {
    if (++copies_ != n_) return in_.copy(from, to);
    auto src = in_.open(from, rt::OpenOptions::readOnly());
    auto dst = in_.open(to, rt::OpenOptions::createNew());
    std::string half(static_cast<size_t>(src->size() / 2), '\0');
    src->read(half.data(), half.size());
    dst->write(half.data(), half.size());
    return false;
  }
  bool rename(const std::string& f, const std::string& t) override { return in_.rename(f, t); }
  bool remove(const std::string& p) override { return in_.remove(p); }
  bool makeDirectory(const std::string& p) override { return in_.makeDirectory(p); }
  bool isDirectory(const std::string& p) override { return in_.isDirectory(p); }

 private:
  rt::FileSystem& in_ = rt::platformFileSystem();
  int n_, copies_ = 0;
};

TEST(UpdaterSafeCopy, ACopyStoppedPartWayLeavesTheTargetAsItWas) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("copy " + std::to_string(n) + " stops part-way");
    Fixture fx;
    int copied;
    {
      PartialCopies fs(n);
      copied = fx.copyAll();
    }
    EXPECT_EQ(copied, 2);
    const char* names[] = {"a.exe", "b.dll"};
    const std::string olds[] = {kOldBig, "old library"}, news[] = {kNewBig, "new library"};
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(fx.loc.read(names[i]), i + 1 == n ? olds[i] : news[i]) << names[i];
    // c.dbf is new and empty: its half is empty too, but it is not there as a target.
    EXPECT_EQ(rt::platformFileSystem().exists(fx.loc.file("c.dbf")), n != 3);
    EXPECT_FALSE(rt::platformFileSystem().exists(fx.loc.file("*.upvesk-new")));
  }
}

}  // namespace
}  // namespace px::upd
