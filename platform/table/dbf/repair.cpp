#include "platform/table/dbf/repair.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_table.h"

namespace px::table::dbf {
namespace {

// The table file's lock bytes (as dbf.cpp takes them): with the structural-index flag the
// header lock is 0x7FFFFFFE and the whole-table lock the records' bytes below it; without
// it 0x40000000 and the range above it.
constexpr uint64_t kTopByte = 0x7FFFFFFEull;
constexpr uint64_t kLowByte = 0x40000000ull;

uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::string stemOf(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the table file's locks on a handle of its own, released in the reverse order.
class TableLocks {
 public:
  TableLocks(rt::File& f, bool structural) : f_(f) {
    start_ = structural ? kLowByte : kLowByte + 1;
    len_ = structural ? 0x3FFFFFFEull : 0x3FFFFFFDull;
    header_ = structural ? kTopByte : kLowByte;
  }
  ~TableLocks() {
    if (headerHeld_) f_.unlock(header_, 1);
    if (wholeHeld_) f_.unlock(start_, len_);
  }
  void take() {
    wholeHeld_ = lockBounded(f_, start_, len_, true);
    if (!wholeHeld_)
      throw busyError("the table is in use: another program holds a lock of its records");
    headerHeld_ = lockBounded(f_, header_, 1, true);
    if (!headerHeld_)
      throw busyError("the table is in use: another program holds its header (append) lock");
  }

 private:
  rt::File& f_;
  uint64_t start_ = 0, len_ = 0, header_ = 0;
  bool wholeHeld_ = false, headerHeld_ = false;
};

// The table file as the table opened over it sees it, while the repair keeps it: one handle
// only, for the exclusive opening refuses a second one.
class Borrowed final : public rt::File {
 public:
  explicit Borrowed(rt::File& f) : f_(f) {}
  int64_t size() override { return f_.size(); }
  int64_t seekEnd() override { return f_.seekEnd(); }
  bool seek(int64_t offset) override { return f_.seek(offset); }
  size_t read(void* data, size_t n) override { return f_.read(data, n); }
  size_t write(const void* data, size_t n) override { return f_.write(data, n); }
  size_t readAt(int64_t offset, void* data, size_t n) override {
    return f_.readAt(offset, data, n);
  }
  size_t writeAt(int64_t offset, const void* data, size_t n) override {
    return f_.writeAt(offset, data, n);
  }
  bool truncate(int64_t size) override { return f_.truncate(size); }
  bool flush() override { return f_.flush(); }
  bool lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return f_.lock(offset, length, exclusive, wait);
  }
  bool unlock(uint64_t offset, uint64_t length) override { return f_.unlock(offset, length); }
  int linkCount() override { return f_.linkCount(); }

 private:
  rt::File& f_;
};

// The header's count cut to the whole records the file holds; answers the count in force.
uint32_t fixCount(rt::File& f, RepairReport& r) {
  uint8_t h[32];
  if (f.readAt(0, h, 32) != 32) throw ioError("table header cannot be read");
  int64_t size = f.size();
  if (size < 0) throw ioError("table size cannot be read");
  const uint32_t count = le32(h + 4);
  const uint16_t hdrLen = le16(h + 8), recLen = le16(h + 10);
  if (hdrLen < 33 || hdrLen > size || recLen == 0)
    throw FormatError("table header damaged (header length " + std::to_string(hdrLen) +
                      ", record length " + std::to_string(recLen) + "): not repaired");
  const uint64_t room = (static_cast<uint64_t>(size) - hdrLen) / recLen;
  r.countWas = count;
  if (count <= room) return count;
  const uint32_t cut = static_cast<uint32_t>(room);
  uint8_t c[4] = {uint8_t(cut), uint8_t(cut >> 8), uint8_t(cut >> 16), uint8_t(cut >> 24)};
  if (f.writeAt(4, c, 4) != 4 || !f.flush()) throw ioError("the record count cannot be written");
  r.countFixed = true;
  return cut;
}

bool blankEntry(const std::vector<uint8_t>& rec, const std::vector<uint8_t>& blank) {
  for (size_t i = 1; i < rec.size(); ++i)
    if (rec[i] != ' ' && (i >= blank.size() || rec[i] != blank[i])) return false;
  return true;
}

// Writes a new index of the tags of old, holding keys, into path; answers its bytes.
std::vector<uint8_t> buildIndex(const std::string& path, Cdx& old,
                                std::vector<std::vector<IndexEntry>>& keys) {
  auto& fs = rt::fileSystem();
  // In the order of their headers, so that each header lands where it was.
  std::vector<size_t> order(old.tags().size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return old.tags()[a].header < old.tags()[b].header; });
  std::vector<TagSpec> specs;
  for (size_t i : order) {
    const TagInfo& t = old.tags()[i];
    specs.push_back({t.name, t.keyExpr, t.forExpr, t.keyLen, t.binary});
  }
  fs.remove(path);
  auto f = fs.open(path, rt::OpenOptions::createNew());
  if (!f) throw ioError(path + ": cannot be created");
  Cdx::create(*f, specs);
  Cdx fresh(std::move(f), true);
  for (size_t i = 0; i < fresh.tags().size(); ++i) {
    const TagInfo& n = fresh.tags()[i];
    int o = old.findTag(n.name);
    if (o < 0 || old.tags()[size_t(o)].header != n.header)
      throw FormatError("tag " + n.name +
                        ": the index's layout is not the driver's own; close every program "
                        "using the table and rebuild it with them closed");
    fresh.setBinary(static_cast<int>(i), n.binary);
  }
  fresh.beginWrite();
  try {
    for (size_t i = 0; i < keys.size(); ++i) {
      int ti = fresh.findTag(old.tags()[i].name);
      for (const IndexEntry& e : keys[i])
        fresh.insert(ti, e.key, e.rec);
    }
    fresh.end();
  } catch (...) {
    fresh.abandon();
    throw;
  }
  if (!fresh.flush()) throw ioError(path + ": cannot be written");
  auto in = fs.open(path, rt::OpenOptions::readOnly());
  if (!in) throw ioError(path + ": cannot be read back");
  int64_t size = in->size();
  if (size < 0) throw ioError(path + ": size cannot be read");
  std::vector<uint8_t> img(static_cast<size_t>(size));
  if (in->readAt(0, img.data(), img.size()) != img.size())
    throw ioError(path + ": cannot be read back");
  return img;
}

void repair(const std::string& path, const RepairProgress& progress, RepairReport& r) {
  auto& fs = rt::fileSystem();
  // Opened for the repair alone: refused while another program has the table open.
  auto df = DbfTable::openTableFile(path);
  if (!df) {
    if (!fs.exists(path)) throw FormatError("no such table", FailureKind::NotFound);
    throw ioError("the table cannot be opened for writing");
  }
  uint8_t flags = 0;
  if (df->readAt(28, &flags, 1) != 1) throw ioError("table header cannot be read");
  TableLocks locks(*df, (flags & 1) != 0);
  locks.take();
  r.records = fixCount(*df, r);

  auto t = DbfTable::openExclusive(path, std::make_unique<Borrowed>(*df));
  Dbf& d = t->dbf();
  const std::vector<uint8_t> blank = d.blankRecord();
  const bool lockRegister = rt::lower(baseName(stemOf(path))) == "lock";
  Cdx* cdx = t->cdx();
  if (cdx) {
    for (size_t i = 0; i < cdx->tags().size(); ++i)
      if (!t->tagEvaluable(static_cast<int>(i)))
        throw FormatError("tag " + cdx->tags()[i].name + ": its key cannot be computed (" +
                          t->readOnlyReason() + "): not rebuilt");
    cdx->beginWrite();  // the index's exclusive lock, the last of the three
  }
  try {
    std::vector<std::vector<IndexEntry>> keys(cdx ? cdx->tags().size() : 0);
    std::vector<uint8_t> rec;
    for (uint32_t i = 1; i <= r.records; ++i) {
      if (progress && (i % 1024 == 0 || i == r.records)) progress(i, r.records);
      if (!d.readRecord(i, rec)) {
        if (d.lastFailure())
          throw FormatError(d.lastFailure().reason, d.lastFailure().kind, d.lastFailure().osCode);
        throw FormatError("record " + std::to_string(i) + " lies beyond the file");
      }
      // Deleted records keep their keys too, as in every xBase program.
      if (rec[0] != '*' && lockRegister && blankEntry(rec, blank)) {
        const uint8_t star = '*';
        const int64_t off = int64_t(d.headerLength()) + int64_t(i - 1) * d.recordLength();
        if (df->writeAt(off, &star, 1) != 1)
          throw ioError("record " + std::to_string(i) + " cannot be marked deleted");
        rec[0] = star;
        ++r.blankDeleted;
      }
      for (size_t k = 0; k < keys.size(); ++k) {
        try {
          auto key = t->keyOf(static_cast<int>(k), rec, i);
          if (key) keys[k].push_back({*key, i, 0});
        } catch (const ExprError& x) {
          throw FormatError("record " + std::to_string(i) + ": tag " + cdx->tags()[k].name + ": " +
                            x.what());
        }
      }
    }
    if (r.blankDeleted && !df->flush()) throw ioError("the table cannot be flushed");
    if (cdx) {
      for (auto& k : keys)
        std::sort(k.begin(), k.end(), [](const IndexEntry& a, const IndexEntry& b) {
          int c = compareKeys(a.key, b.key);
          return c != 0 ? c < 0 : a.rec < b.rec;
        });
      const std::string rebuilt = stemOf(path) + ".cdx.rebuild";
      std::vector<uint8_t> img = buildIndex(rebuilt, *cdx, keys);
      cdx->overwrite(std::move(img));
      cdx->end();
      fs.remove(rebuilt);
      for (size_t k = 0; k < keys.size(); ++k)
        r.tags.push_back({cdx->tags()[k].name, keys[k].size()});
    }
  } catch (...) {
    if (cdx) cdx->abandon();
    throw;
  }
}

}  // namespace

RepairReport repairTable(const std::string& dbfPath, const RepairProgress& progress) {
  RepairReport r;
  try {
    repair(dbfPath, progress, r);
  } catch (const FormatError& e) {
    r.failure = e.within(dbfPath + ": ").failure();
  } catch (const std::exception& e) {
    r.failure = {FailureKind::Io, 0, dbfPath + ": " + e.what()};
  }
  return r;
}

}  // namespace px::table::dbf
