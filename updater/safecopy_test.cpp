// The safe replace: a copy interrupted at any file operation leaves every target either
// as it was or whole and new, never partial.
#include "updater/safecopy.h"

#include <gtest/gtest.h>

#include <filesystem>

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
      ok += copyWhole(main.file(f), loc.file(f)).copied;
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
  EXPECT_FALSE(copyWhole(fx.main.file("nothere"), fx.loc.file("a.exe")).copied);
  EXPECT_EQ(fx.loc.read("a.exe"), kOldBig);
  CopyResult r = copyWhole(fx.main.file("b.dll"), fx.loc.file("nodir/b.dll"));
  EXPECT_FALSE(r.copied);
  EXPECT_FALSE(r.temporaryLeft);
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

// Files as Windows keeps them, on any platform: a file without the right to write is
// read-only, and a read-only file can be neither removed nor written over; a copy keeps
// the read-only mark of its source.
class ReadOnlyFiles final : public rt::FileSystem {
 public:
  ReadOnlyFiles() { rt::setFileSystem(this); }
  ~ReadOnlyFiles() override { rt::setFileSystem(nullptr); }
  static bool readOnly(const std::string& p) {
    std::error_code ec;
    auto perms = std::filesystem::status(p, ec).permissions();
    return !ec && std::filesystem::is_regular_file(p, ec) &&
           (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
  }
  static void makeReadOnly(const std::string& p) {
    namespace fs = std::filesystem;
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::unique_ptr<rt::File> open(const std::string& p, const rt::OpenOptions& o) override {
    if (o.write && readOnly(p)) return nullptr;
    return in_.open(p, o);
  }
  bool exists(const std::string& p) override { return in_.exists(p); }
  bool copy(const std::string& from, const std::string& to) override {
    if (readOnly(to) || !in_.copy(from, to)) return false;
    if (readOnly(from)) makeReadOnly(to);
    return true;
  }
  bool rename(const std::string& f, const std::string& t) override {
    return !readOnly(t) && in_.rename(f, t);
  }
  bool remove(const std::string& p) override {
    if (readOnly(p)) {
      rt::setLastOsError(5);
      return false;
    }
    return in_.remove(p);
  }
  bool clearReadOnly(const std::string& p) override { return in_.clearReadOnly(p); }
  bool makeDirectory(const std::string& p) override { return in_.makeDirectory(p); }
  bool isDirectory(const std::string& p) override { return in_.isDirectory(p); }

 private:
  rt::FileSystem& in_ = rt::platformFileSystem();
};

TEST(UpdaterSafeCopy, TheTemporaryFileDoesNotOutliveTheCopy) {
  struct Case {
    const char* what;
    bool sourceReadOnly;
    bool targetIsDirectory;
    const char* stale;  // what an earlier run left beside the target: "", "file", "read-only file"
    bool copied;
  } cases[] = {
      {"a read-only source replaces the target", true, false, "", true},
      {"a read-only source onto a directory", true, true, "", false},
      {"a stale temporary file", false, false, "file", true},
      {"a stale read-only temporary file", false, false, "read-only file", true},
      {"both", true, true, "read-only file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fx;
    ReadOnlyFiles fs;
    const std::string target = fx.loc.file("a.exe"), temp = temporaryBeside(target);
    if (c.sourceReadOnly) ReadOnlyFiles::makeReadOnly(fx.main.file("a.exe"));
    if (c.targetIsDirectory) {
      std::filesystem::remove(target);
      std::filesystem::create_directory(target);
    }
    if (*c.stale) {
      fx.loc.write("a.exe.upvesk-new", "half a copy");
      if (std::string(c.stale) == "read-only file") ReadOnlyFiles::makeReadOnly(temp);
    }
    CopyResult r = copyWhole(fx.main.file("a.exe"), target);
    EXPECT_EQ(r.copied, c.copied);
    EXPECT_FALSE(r.temporaryLeft);
    EXPECT_FALSE(std::filesystem::exists(temp));
    if (c.copied) {
      EXPECT_EQ(fx.loc.read("a.exe"), kNewBig);
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(target));
    }
    // Writable again, so that the directories can be removed.
    for (const auto* dir : {&fx.main, &fx.loc})
      for (const auto& e : std::filesystem::directory_iterator(dir->path()))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
  }
}

TEST(UpdaterSafeCopy, ATemporaryFileThatCannotBeRemovedIsReported) {
  // A directory under the temporary file's name (with a file in it): it can be neither
  // removed nor written over, and the target keeps its content.
  Fixture fx;
  std::filesystem::create_directory(fx.loc.file("a.exe.upvesk-new"));
  fx.loc.write("a.exe.upvesk-new/inside", "x");
  CopyResult r = copyWhole(fx.main.file("a.exe"), fx.loc.file("a.exe"));
  EXPECT_FALSE(r.copied);
  EXPECT_TRUE(r.temporaryLeft);
  EXPECT_NE(r.osError, 0);
  EXPECT_EQ(fx.loc.read("a.exe"), kOldBig);
  // The other files are not held up by it.
  EXPECT_TRUE(copyWhole(fx.main.file("b.dll"), fx.loc.file("b.dll")).copied);
}

}  // namespace
}  // namespace px::upd
