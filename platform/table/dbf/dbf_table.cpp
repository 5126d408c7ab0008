#include "platform/table/dbf/dbf_table.h"

#include <algorithm>

#include "platform/table/dbf/rebuild.h"

#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"

namespace px::table::dbf {
namespace {

// Opens a file of the table, announcing the opening to other programs: shared, or for this
// opener alone (Windows share modes; elsewhere the xBase lock at 0x7FFFFFFF).
std::unique_ptr<rt::File> openFile(const std::string& path, bool write, bool exclusive = false) {
  rt::OpenOptions o = write ? rt::OpenOptions::readWrite() : rt::OpenOptions{};
  o.share = exclusive ? rt::Share::Exclusive : rt::Share::DenyNone;
  o.shareLock = true;
  return rt::fileSystem().open(path, o);
}

// The failure of an open that another program's opening refused: an exclusive one there,
// or any one there when this open is exclusive.
TableError inUse(const std::string& path, bool exclusive) {
  return busyError(path + (exclusive ? ": in use by another program"
                                     : ": in use by another program, which opened it exclusively"));
}

bool startsWith(const std::string& key, std::string_view prefix) {
  return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

std::string stemOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

}  // namespace

void createTable(const std::string& path, const std::vector<FieldSpec>& fields,
                 const std::vector<TagDef>& tags) {
  rt::OpenOptions o = rt::OpenOptions::createNew();
  o.mustCreate = true;
  std::vector<TagSpec> specs;
  if (!tags.empty()) {
    // The key lengths: the keys of a blank record under the fields to be written.
    std::vector<Field> fs;
    uint32_t off = 1;
    for (const FieldSpec& f : fields) {
      Field x;
      x.name = rt::upper(f.name);
      x.type = f.type;
      x.offset = off;
      x.length = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.length;
      x.decimals = f.decimals;
      off += x.length;
      fs.push_back(x);
    }
    std::vector<uint8_t> blank(off, ' ');
    std::string stem = stemOf(path), alias = stem.substr(stem.find_last_of("/\\") + 1);
    for (const TagDef& t : tags) {
      TagSpec s;
      s.name = rt::upper(t.name);
      s.keyExpr = t.keyExpr;
      s.forExpr = t.forExpr;
      try {
        EValue v = compileExpr(t.keyExpr, fs, alias)->eval(blank.data(), 0);
        if (!t.forExpr.empty()) compileExpr(t.forExpr, fs, alias);
        s.binary = v.kind != EValue::Str;
        size_t len = v.kind == EValue::Str     ? v.s.size()
                     : v.kind == EValue::Logic ? 1
                     : v.kind == EValue::Int   ? 4
                                               : 8;
        if (len == 0 || len > kMaxKeyLen)
          throw TableError("tag " + s.name + ": key length " + std::to_string(len));
        s.keyLen = static_cast<uint16_t>(len);
      } catch (const ExprError& e) {
        throw TableError("tag " + s.name + ": " + e.what());
      }
      specs.push_back(std::move(s));
    }
  }
  auto f = rt::fileSystem().open(path, o);
  if (!f) throw ioError("cannot create " + path);
  try {
    Dbf::create(*f, fields, !specs.empty());
    if (!specs.empty()) {
      auto c = rt::fileSystem().open(stemOf(path) + ".cdx", o);
      if (!c) throw ioError("cannot create the index of " + path);
      Cdx::create(*c, specs);
    }
  } catch (...) {
    f.reset();
    rt::fileSystem().remove(path);
    throw;
  }
}

std::unique_ptr<DbfTable> DbfTable::open(const std::string& path, const OpenOptions& options) {
  auto t = openAs(path, options.readOnly, false, nullptr, false);
  t->reuse_ = options.reuseDeleted;
  if (!options.defaultOrder.empty() && !t->setOrder(options.defaultOrder))
    throw TableError(path + ": the index has no tag " + options.defaultOrder);
  return t;
}

std::unique_ptr<rt::File> DbfTable::openTableFile(const std::string& path) {
  auto f = openFile(path, true, true);
  if (!f && rt::sharingViolation()) throw inUse(path, true);
  return f;
}

std::unique_ptr<DbfTable> DbfTable::openExclusive(const std::string& path,
                                                  std::unique_ptr<rt::File> dbfFile,
                                                  bool repairing) {
  return openAs(path, false, true, std::move(dbfFile), repairing);
}

std::unique_ptr<DbfTable> DbfTable::openAs(const std::string& path, bool readOnly, bool exclusive,
                                           std::unique_ptr<rt::File> given, bool repairing) {
  std::unique_ptr<DbfTable> t(new DbfTable);
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  t->name_ = rt::upper(dot == std::string::npos ? base : base.substr(0, dot));
  bool write = !readOnly;
  auto f = given ? std::move(given) : openFile(path, write, exclusive);
  if (!f && rt::sharingViolation()) throw inUse(path, exclusive);
  if (!f && write && !exclusive) {
    f = openFile(path, false);
    if (!f && rt::sharingViolation()) throw inUse(path, exclusive);
    write = false;
    t->readOnly_ = true;
    t->why_ = "the file cannot be written";
  }
  if (!f) {
    int os = rt::lastOsError();
    if (!rt::fileSystem().exists(path) && rt::lastOsError() == 0)
      throw TableError(path + ": no such file", FailureKind::NotFound);
    rt::setLastOsError(os);
    throw ioError(path + ": cannot be opened");
  }
  try {
    t->dbf_ = std::make_unique<Dbf>(std::move(f), write);
  } catch (const TableError& e) {
    throw e.within(path + ": ");
  }
  if (!t->dbf_->structuralIndex()) {
    // A structural index beside a table that says it has none: the flag was lost, and
    // writes would leave the index behind.
    std::string stem = stemOf(path);
    for (const std::string& c : {stem + ".cdx", stem + ".CDX"})
      if (rt::fileSystem().exists(c))
        throw TableError(path + ": the header says there is no structural index, but " + c +
                         " exists");
  }
  if (t->dbf_->structuralIndex()) {
    std::string stem = stemOf(path);
    std::string cdxPath = stem + ".cdx";
    auto c = openFile(cdxPath, write, exclusive);
    if (!c && rt::sharingViolation()) throw inUse(cdxPath, exclusive);
    if (!c) c = openFile(stem + ".CDX", write, exclusive);
    if (!c && rt::sharingViolation()) throw inUse(stem + ".CDX", exclusive);
    if (!c && write && !exclusive && rt::fileSystem().exists(cdxPath)) {
      // An index that cannot be written: the table is read-only as a whole.
      c = openFile(cdxPath, false);
      if (c) {
        write = false;
        t->readOnly_ = true;
        t->why_ = "the index cannot be written";
        t->dbf_ = std::make_unique<Dbf>(openFile(path, false), false);
      }
    }
    if (!c) {
      if (!rt::fileSystem().exists(cdxPath) && !rt::fileSystem().exists(stem + ".CDX"))
        throw TableError(cdxPath + ": structural index missing", FailureKind::NotFound);
      throw ioError(cdxPath + ": cannot be opened");
    }
    try {
      t->cdx_ = std::make_unique<Cdx>(std::move(c), write);
    } catch (const TableError& e) {
      throw e.within(cdxPath + ": ");
    }
    std::vector<uint8_t> blank = t->dbf_->blankRecord();
    for (size_t i = 0; i < t->cdx_->tags().size(); ++i) {
      const TagInfo& info = t->cdx_->tags()[i];
      Tag tag;
      try {
        tag.key = compileExpr(info.keyExpr, t->dbf_->fields(), t->name_);
        if (!rt::trimBlanks(info.forExpr).empty()) {
          tag.forClause = compileExpr(info.forExpr, t->dbf_->fields(), t->name_);
          // A FOR clause that does not give a logic value could never be applied.
          if (tag.forClause->eval(blank.data(), 0).kind != EValue::Logic)
            throw ExprError("the FOR clause " + info.forExpr + " does not give a logic value");
        }
        EValue v = tag.key->eval(blank.data(), 0);
        tag.character = v.kind == EValue::Str;
        // A key that does not fit the tag's length (ExprError) could never be written.
        encodeKey(v, info.keyLen);
      } catch (const ExprError& e) {
        tag.key.reset();
        tag.forClause.reset();
        t->readOnly_ = true;
        t->why_ = "tag " + info.name + " cannot be evaluated (" + e.what() + ")";
      }
      if (!tag.character) t->cdx_->setBinary(static_cast<int>(i), true);
      t->tags_.push_back(std::move(tag));
    }
  }
  if (readOnly && !t->readOnly_) {
    t->readOnly_ = true;
    t->why_ = "opened read-only";
  }
  t->path_ = path;
  // An update that a process left half done is repaired before anything is read.
  if (t->cdx_ && t->cdx_->pending() && !repairing) t->recover();
  // Positioned at the top of the active order by the first access that needs a record,
  // not here: an opening followed by a seek reads no record in vain.
  t->unsettled_ = true;
  return t;
}

DbfTable::~DbfTable() {
  try {
    close();
  } catch (...) {
  }
}

void DbfTable::fail(const std::string& operation, Failure f) {
  f.reason = name_ + ": " + f.reason;
  rt::reportError(failureInfo(f, operation));
  noteFailure(std::move(f));
}

void DbfTable::fail(const std::string& operation, const TableError& e) {
  fail(operation, e.failure());
}

void DbfTable::failDbf(const std::string& operation) {
  Failure f = dbf_->lastFailure();
  if (!f) f = {FailureKind::Io, rt::lastOsError(), "the table cannot be read or written"};
  fail(operation, std::move(f));
}

void DbfTable::toEof() {
  if (appending_) abandonAppend();
  rec_ = 0;
  key_.clear();
  dirty_ = fresh_ = false;
}

void DbfTable::abandonAppend() {
  // The append's update stays marked: the next bracket, here or elsewhere, deletes the
  // record again and rebuilds the index.
  appending_ = false;
  cdx_->abandon();
  dbf_->releaseRecord();
}

TableError DbfTable::dbfError() const {
  Failure f = dbf_->lastFailure();
  if (!f) f = {FailureKind::Io, rt::lastOsError(), "the table cannot be read or written"};
  return TableError(f.reason, f.kind, f.osCode);
}

void DbfTable::begin(bool write) {
  try {
    write ? cdx_->beginWrite() : cdx_->beginRead();
  } catch (const InterruptedUpdate&) {
    recover();
    write ? cdx_->beginWrite() : cdx_->beginRead();
  }
}

void DbfTable::recover() {
  // A table this opening cannot write is repaired through an opening of its own that can
  // (which repairs when it opens); only one at a time, so that it cannot recur.
  static thread_local int depth = 0;
  if (readOnly_ || !dbf_->writable()) {
    if (depth > 0)
      throw TableError(cdxName() +
                       ": an update was interrupted and the table cannot be "
                       "written to repair it (" +
                       why_ + "); pxdata repair mends it");
    ++depth;
    try {
      DbfTable::open(path_, {});
    } catch (const TableError& e) {
      --depth;
      throw TableError(cdxName() + ": an update was interrupted and cannot be repaired here (" +
                           e.what() + "); pxdata repair mends it",
                       e.kind() == FailureKind::Busy ? FailureKind::Busy : FailureKind::Damaged,
                       e.osCode());
    }
    --depth;
    return;
  }
  // The header lock, then the index lock: the order of the appends.
  if (!dbf_->lockHeader()) throw dbfError().within(name_ + ": cannot be repaired: ");
  struct Header {
    Dbf& d;
    ~Header() { d.unlockHeader(); }
  } header{*dbf_};
  cdx_->beginWrite(true);
  try {
    CdxBracket bracket(*cdx_);
    const PendingUpdate p = cdx_->pending();
    if (!p) {  // repaired meanwhile by another program
      bracket.end();
      return;
    }
    std::string what = undoInterrupted();
    if (!what.empty()) what += "; ";
    const uint32_t count = dbf_->recordCount();
    rebuildIndex({}, {});
    bracket.end();
    const char* kind = p.kind == UpdateKind::Append   ? "an append"
                       : p.kind == UpdateKind::Change ? "a change of record "
                                                      : "a rebuild";
    noteRepair(name_, what + "index " + cdxName() + " rebuilt from the " + std::to_string(count) +
                          " records after " + kind +
                          (p.kind == UpdateKind::Change ? std::to_string(p.rec) : "") +
                          " interrupted");
  } catch (const TableError& e) {
    throw e.within(name_ + ": interrupted update not repaired: ");
  }
}

std::string DbfTable::undoInterrupted() {
  const PendingUpdate p = cdx_->pending();
  const uint32_t count = dbf_->refreshCount();
  if (dbf_->lastFailure()) throw dbfError();
  if (p.rec == 0 || p.rec > count) return {};
  const std::string rec = "record " + std::to_string(p.rec);
  if (p.before.size() == dbf_->recordLength()) {
    // The record's content before the update, kept with the mark: written back.
    if (!dbf_->restoreRecord(p.rec, p.before.data())) throw dbfError();
    return rec + " given back as it was before the update";
  }
  if (p.kind != UpdateKind::Append) return {};
  // The record an append took and did not complete is given up: deleted again.
  std::vector<uint8_t> r;
  if (!dbf_->readRecord(p.rec, r)) throw dbfError();
  if (r[0] == '*') return {};
  if (!dbf_->markDeleted(p.rec)) throw dbfError();
  return rec + ", added and not completed, deleted";
}

std::vector<size_t> DbfTable::rebuildIndex(const Progress& progress, const Visit& visit) {
  const uint32_t count = dbf_->refreshCount();
  if (dbf_->lastFailure()) throw dbfError();
  for (size_t k = 0; k < tags_.size(); ++k)
    if (!tags_[k].key)
      throw TableError("tag " + cdx_->tags()[k].name + ": its key cannot be computed (" + why_ +
                       "): not rebuilt");
  std::vector<std::vector<IndexEntry>> keys(tags_.size());
  std::vector<uint8_t> chunk, rec;
  const uint32_t len = dbf_->recordLength();
  const uint32_t per = std::max<uint32_t>(1, 65536 / len);
  for (uint32_t first = 1; first <= count; first += per) {
    const uint32_t n = std::min(per, count - first + 1);
    if (!dbf_->readRecords(first, n, chunk)) throw dbfError();
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t i = first + j;
      rec.assign(chunk.begin() + static_cast<ptrdiff_t>(size_t(j) * len),
                 chunk.begin() + static_cast<ptrdiff_t>(size_t(j + 1) * len));
      if (visit) visit(i, rec);
      for (size_t k = 0; k < keys.size(); ++k) {
        try {
          auto key = keyOf(static_cast<int>(k), rec, i);
          if (key) keys[k].push_back({*key, i, 0});
        } catch (const ExprError& x) {
          throw TableError("record " + std::to_string(i) + ": tag " + cdx_->tags()[k].name + ": " +
                           x.what());
        }
      }
      if (progress && (i % 1024 == 0 || i == count)) progress(i, count);
    }
  }
  std::vector<size_t> sizes;
  for (auto& k : keys) {
    sortEntries(k);
    sizes.push_back(k.size());
  }
  cdx_->overwrite(buildIndexImage(*cdx_, keys));
  return sizes;
}

DbfTable::Keys DbfTable::keysOf(const std::vector<uint8_t>& record, uint32_t rec) {
  Keys k(tags_.size());
  for (size_t t = 0; t < tags_.size(); ++t)
    k[t] = keyOf(static_cast<int>(t), record, rec);
  return k;
}

void DbfTable::writeKeys(uint32_t rec, const Keys* before, const Keys& after) {
  for (size_t t = 0; t < tags_.size(); ++t) {
    const std::optional<std::string>* old = before ? &(*before)[t] : nullptr;
    if (old && *old == after[t]) continue;
    if (old && *old) cdx_->remove(static_cast<int>(t), **old, rec);
    if (after[t]) cdx_->insert(static_cast<int>(t), *after[t], rec);
  }
}

bool DbfTable::load(uint32_t rec) {
  if (rec == 0) return false;
  if (!dbf_->readRecord(rec, buf_)) {
    if (dbf_->lastFailure()) failDbf("READ");
    return false;
  }
  disk_ = buf_;
  rec_ = rec;
  dirty_ = fresh_ = false;
  return true;
}

std::optional<std::string> DbfTable::keyOf(int tag, const std::vector<uint8_t>& record,
                                           uint32_t rec) {
  const Tag& t = tags_.at(tag);
  if (!t.key) return std::nullopt;
  if (t.forClause) {
    EValue v = t.forClause->eval(record.data(), rec);
    if (v.kind != EValue::Logic || !v.b) return std::nullopt;
  }
  return encodeKey(t.key->eval(record.data(), rec), cdx_->tags()[tag].keyLen);
}

bool DbfTable::descending() const {
  return order_ >= 0 && cdx_->tags()[order_].descending;
}

bool DbfTable::inScope(const std::string& key) const {
  // A descending order's top is its greatest key: in byte order the bounds swap.
  const bool desc = descending();
  const std::optional<std::string>& low = desc ? bottom_ : top_;
  const std::optional<std::string>& high = desc ? top_ : bottom_;
  if (low && compareKeys(key.substr(0, low->size()), *low) < 0) return false;
  if (high && compareKeys(key.substr(0, high->size()), *high) > 0) return false;
  return true;
}

bool DbfTable::lastUpTo(const std::string& prefix, IndexEntry& e) {
  // The last entry whose key, cut to the prefix's length, is not greater than it: the one
  // before the prefix padded with the greatest bytes, under a record number none has.
  std::string high = prefix;
  const size_t keyLen = cdx_->tags()[order_].keyLen;
  if (high.size() < keyLen) high.append(keyLen - high.size(), '\xFF');
  return cdx_->before(order_, high, kNone, e);
}

void DbfTable::settleIndex(IndexEntry e, bool found, bool forward) {
  while (found) {
    if (!inScope(e.key)) break;
    if (load(e.rec)) {
      if (buf_[0] != '*') {
        key_ = e.key;
        return;
      }
    } else {
      // A key of a record that cannot be read: the table cannot be trusted for this walk.
      if (!failed())
        fail("INDEX", Failure{FailureKind::Damaged, 0,
                              "tag " + cdx_->tags()[order_].name + " names record " +
                                  std::to_string(e.rec) + " beyond the end of the table"});
      break;
    }
    found = forward ? cdx_->after(order_, e.key, e.rec, e) : cdx_->before(order_, e.key, e.rec, e);
  }
  toEof();
}

void DbfTable::settleNatural(uint32_t from, bool forward) {
  for (uint32_t r = from; r != 0; r = forward ? r + 1 : r - 1) {
    if (r > dbf_->recordCount() && r > dbf_->refreshCount()) {
      if (dbf_->lastFailure()) failDbf("READ");
      break;
    }
    if (load(r)) {
      if (buf_[0] != '*') return;
    } else if (failed()) {
      break;
    }
  }
  toEof();
}

bool DbfTable::setOrder(std::string_view order) {
  if (closed_) return false;
  flushPending();
  int t = -1;
  if (!rt::trimBlanks(order).empty()) {
    if (!cdx_) return false;
    t = cdx_->findTag(rt::trimBlanks(order));
    if (t < 0) return false;
  }
  order_ = t;
  top_.reset();
  bottom_.reset();
  key_.clear();
  if (rec_ != 0 && order_ >= 0) {
    try {
      key_ = keyOf(order_, buf_, rec_).value_or("");
    } catch (const ExprError&) {
    }
  }
  return true;
}

void DbfTable::orderScope(int which, std::string_view key) {
  if (closed_ || order_ < 0) return;
  std::optional<std::string> k;
  if (!key.empty()) k = std::string(key);
  if (which == 0) top_ = k;
  if (which == 1) bottom_ = k;
}

void DbfTable::settle() {
  if (!unsettled_) return;
  unsettled_ = false;
  goTop();
}

bool DbfTable::eof() {
  settle();
  return rec_ == 0;
}

void DbfTable::goTop() {
  if (closed_) return;
  unsettled_ = false;
  flushPending();
  if (order_ < 0) return settleNatural(1, true);
  try {
    CdxBracket bracket(*cdx_);
    begin(false);
    IndexEntry e;
    // A descending tag is kept in ascending byte order and walked from its end.
    const bool desc = descending();
    bool found = desc   ? (top_ ? lastUpTo(*top_, e) : cdx_->last(order_, e))
                 : top_ ? cdx_->atOrAfter(order_, *top_, 0, e)
                        : cdx_->first(order_, e);
    settleIndex(e, found, !desc);
    bracket.end();
  } catch (const TableError& ex) {
    fail("GOTOP", ex.within(cdxName() + ": "));
    toEof();
  }
}

void DbfTable::skip(int32_t n) {
  if (closed_) return;
  settle();
  flushPending();
  if (n == 0) {
    if (rec_ != 0 && !load(rec_)) toEof();
    return;
  }
  if (rec_ == 0) return;  // nothing follows the end; a skip back from it is not needed here
  bool forward = n > 0;
  uint32_t steps = forward ? static_cast<uint32_t>(n) : static_cast<uint32_t>(-(int64_t)n);
  for (uint32_t i = 0; i < steps && rec_ != 0; ++i) {
    uint32_t was = rec_;
    std::string wasKey = key_;
    if (order_ < 0) {
      settleNatural(forward ? rec_ + 1 : rec_ - 1, forward);
    } else {
      try {
        CdxBracket bracket(*cdx_);
        begin(false);
        IndexEntry e;
        const bool up = forward != descending();  // the direction in byte order
        bool found = up ? cdx_->after(order_, key_, rec_, e) : cdx_->before(order_, key_, rec_, e);
        settleIndex(e, found, up);
        bracket.end();
      } catch (const TableError& ex) {
        fail("SKIP", ex.within(cdxName() + ": "));
        toEof();
        return;
      }
    }
    if (!forward && rec_ == 0 && !failed()) {  // before the first: stay on it
      if (load(was)) key_ = wasKey;
      return;
    }
  }
}

bool DbfTable::seek(std::string_view key) {
  if (closed_) return false;
  unsettled_ = false;
  flushPending();
  if (order_ < 0 || key.size() > cdx_->tags()[order_].keyLen) {
    toEof();
    return false;
  }
  try {
    CdxBracket bracket(*cdx_);
    begin(false);
    IndexEntry e;
    // In a descending order the first record of a key is the last entry that it prefixes.
    const bool desc = descending();
    bool found =
        desc ? lastUpTo(std::string(key), e) : cdx_->atOrAfter(order_, std::string(key), 0, e);
    while (found && startsWith(e.key, key)) {
      if (load(e.rec)) {
        if (buf_[0] != '*') {
          key_ = e.key;
          bracket.end();
          return true;
        }
      } else if (failed()) {
        break;  // a record that cannot be read: no answer, not the next record's
      }
      found = desc ? cdx_->before(order_, e.key, e.rec, e) : cdx_->after(order_, e.key, e.rec, e);
    }
    bracket.end();
  } catch (const TableError& ex) {
    fail("SEEK", ex.within(cdxName() + ": "));
  }
  toEof();
  return false;
}

bool DbfTable::locate(const std::function<bool()>& predicate) {
  for (goTop(); !eof(); skip(1))
    if (predicate()) return true;
  return false;
}

int DbfTable::tagOfField(int field) const {
  if (!cdx_ || field < 0) return -1;
  const Field& f = dbf_->fields()[static_cast<size_t>(field)];
  if (f.type != 'C') return -1;
  for (size_t t = 0; t < tags_.size(); ++t) {
    const TagInfo& info = cdx_->tags()[t];
    // The key must be the field's bytes as they are: then two records hold the same text,
    // trailing blanks aside, exactly when their keys are equal.
    if (!tags_[t].key || tags_[t].forClause || !tags_[t].character || info.descending ||
        info.keyLen != f.length || !rt::trimBlanks(info.forExpr).empty() ||
        rt::upper(rt::trimBlanks(info.keyExpr)) != f.name)
      continue;
    return static_cast<int>(t);
  }
  return -1;
}

bool DbfTable::locateEqual(std::string_view field, std::string_view text) {
  if (closed_) return false;
  unsettled_ = false;
  const int tag = tagOfField(dbf_->findField(field));
  // Another active order walks in its own order, and the walk stands on the first match
  // in that order, which the tag does not tell.
  if (tag < 0 || (order_ >= 0 && order_ != tag)) return Table::locateEqual(field, text);
  flushPending();
  const std::string_view wanted = rt::trimRight(text);
  const Field& f = dbf_->fields()[static_cast<size_t>(dbf_->findField(field))];
  if (wanted.size() > f.length) {  // no field holds it
    toEof();
    return false;
  }
  // The entries of one key lie in record order: the first live one is the first match in
  // natural order too.
  const std::string key = std::string(wanted) + std::string(f.length - wanted.size(), ' ');
  if (order_ == tag && !inScope(key)) {
    toEof();
    return false;
  }
  try {
    CdxBracket bracket(*cdx_);
    begin(false);
    IndexEntry e;
    bool found = cdx_->atOrAfter(tag, key, 0, e);
    for (; found && e.key == key; found = cdx_->after(tag, e.key, e.rec, e)) {
      if (!load(e.rec)) {
        if (failed()) break;
        continue;
      }
      // The record as read now, not as indexed: one changed meanwhile is passed over.
      if (buf_[0] == '*' ||
          rt::trimRight(std::string_view(reinterpret_cast<const char*>(buf_.data()) + f.offset,
                                         f.length)) != wanted)
        continue;
      key_ = order_ == tag ? e.key : std::string();
      bracket.end();
      return true;
    }
    bracket.end();
  } catch (const TableError& ex) {
    fail("LOCATE", ex.within(cdxName() + ": "));
  }
  toEof();
  return false;
}

uint32_t DbfTable::recNo() {
  if (closed_) return 0;
  settle();
  if (rec_ != 0) return rec_;
  return dbf_->refreshCount() + 1;
}

void DbfTable::goTo(uint32_t record) {
  if (closed_) return;
  unsettled_ = false;
  flushPending();
  if (!load(record)) return toEof();
  key_.clear();
  if (order_ >= 0) {
    try {
      key_ = keyOf(order_, buf_, rec_).value_or("");
    } catch (const ExprError&) {
    }
  }
}

rt::Value DbfTable::fieldGet(std::string_view name) {
  if (closed_) return {};
  settle();
  int i = dbf_->findField(name);
  if (i < 0) {
    fail("FIELDGET", Failure{FailureKind::Invalid, 0, "no field " + std::string(name)});
    return {};
  }
  const Field& f = dbf_->fields()[i];
  if (rec_ == 0) return blankValue(f);
  return fieldToValue(f, buf_.data());
}

void DbfTable::fieldPut(std::string_view name, const rt::Value& value) {
  if (closed_) return;
  settle();
  int i = dbf_->findField(name);
  if (i < 0)
    return fail("FIELDPUT", Failure{FailureKind::Invalid, 0, "no field " + std::string(name)});
  if (readOnly_) return refuseWrite("FIELDPUT");
  if (rec_ == 0) return;
  std::string why;
  if (!valueToField(dbf_->fields()[i], buf_.data(), value, why))
    return fail("FIELDPUT", Failure{FailureKind::Invalid, 0, why});
  dirty_ = true;
}

void DbfTable::becomeReadOnly(const std::string& operation, uint32_t rec, const std::string& why) {
  readOnly_ = true;
  why_ = "a key cannot be evaluated on record " + std::to_string(rec) + " (" + why + ")";
  fail(operation, Failure{FailureKind::ReadOnly, 0, "the table is read-only from now on: " + why_});
}

void DbfTable::refuseWrite(const std::string& operation) {
  fail(operation,
       Failure{FailureKind::ReadOnly, 0, "write refused, the table is read-only: " + why_});
}

void DbfTable::retire(uint32_t rec, const std::vector<uint8_t>& content) {
  // An appended record of a table without index whose fields could not be written is
  // deleted again, so that no half-written record is left live.
  std::vector<uint8_t> gone = content;
  gone[0] = '*';
  dbf_->writeRecord(rec, gone.data());
  if (rec_ == rec) toEof();
}

bool DbfTable::flushPending() {
  if (rec_ == 0 || (!dirty_ && !fresh_)) return true;
  struct Release {  // a record lock taken for the write, once it is written
    Dbf& d;
    ~Release() { d.releaseRecord(); }
  } release{*dbf_};
  const bool wasDirty = dirty_, wasFresh = fresh_;
  const uint32_t rec = rec_;
  dirty_ = fresh_ = false;
  // The keys first: a value that does not fit a tag leaves record and index as they were.
  Keys before, after;
  try {
    after = keysOf(buf_, rec);
    if (!wasFresh) before = keysOf(disk_, rec);
    if (wasFresh && reused_) before = keysOf(*reused_, rec);
  } catch (const ExprError& e) {
    becomeReadOnly("COMMIT", rec, e.what());
    buf_ = disk_;
    if (wasFresh && appending_) {
      // Within the append's update: the record is deleted again and the update ends.
      std::vector<uint8_t> gone = disk_;
      gone[0] = '*';
      if (dbf_->writeRecord(rec, gone.data())) {
        appending_ = false;
        try {
          CdxBracket bracket(*cdx_);  // the append's
          bracket.end();
        } catch (const TableError& x) {
          fail("COMMIT", x.within(cdxName() + ": "));
        }
      } else {
        abandonAppend();
      }
    } else if (wasFresh) {
      retire(rec, disk_);
    }
    if (rec_ == rec) toEof();
    return false;
  }
  if (!wasFresh && (!cdx_ || before == after)) {
    // No key changes: the record alone, one write under its lock.
    if (wasDirty && !dbf_->writeRecord(rec, buf_.data())) {
      failDbf("COMMIT");
      buf_ = disk_;
      return false;
    }
    disk_ = buf_;
    return true;
  }
  if (!cdx_) {  // an appended record of a table without index
    if (wasDirty && !dbf_->writeRecord(rec, buf_.data())) {
      failDbf("COMMIT");
      buf_ = disk_;
      retire(rec, disk_);
      return false;
    }
    disk_ = buf_;
    return true;
  }
  // Record and keys as one update of the index, marked before its first write: the
  // append's update (opened by append) or a new one under the record's lock.
  try {
    CdxBracket bracket(*cdx_);  // the append's, or this change's
    if (!wasFresh) {
      if (!dbf_->lockRecord(rec)) throw dbfError();
      begin(true);
      cdx_->markUpdate(UpdateKind::Change, rec, dbf_->recordCount(), &disk_);
    }
    if (wasDirty && !dbf_->writeRecord(rec, buf_.data())) throw dbfError();
    writeKeys(rec, wasFresh && !reused_ ? nullptr : &before, after);
    appending_ = false;
    bracket.end();
  } catch (const TableError& e) {
    appending_ = false;
    fail("COMMIT", e.within(cdxName() + ": "));
    buf_ = disk_;
    if (rec_ == rec) toEof();
    return false;
  }
  disk_ = buf_;
  reused_.reset();
  if (order_ >= 0) key_ = after[order_].value_or(key_);
  return true;
}

bool DbfTable::append() {
  if (closed_) return false;
  unsettled_ = false;
  if (readOnly_) {
    refuseWrite("APPEND");
    toEof();
    return false;
  }
  if (!flushPending()) {
    toEof();
    return false;
  }
  std::vector<uint8_t> blank = dbf_->blankRecord();
  uint32_t n = 0;
  reused_.reset();
  if (!cdx_) {
    n = dbf_->appendRecord(blank.data(), reuse_);
    if (n == 0) {
      failDbf("APPEND");
      toEof();  // the fields written next go nowhere, not into the record that was current
      return false;
    }
  } else {
    // Under the header lock, then the index's: the record taken, the update marked, the
    // record written; the update ends once the record's fields and keys are written (at the
    // next move, append, commit or close), so that a process that dies meanwhile leaves
    // an update that the next one undoes.
    toEof();
    if (!dbf_->lockHeader()) {
      failDbf("APPEND");
      return false;
    }
    struct Header {
      Dbf& d;
      ~Header() { d.unlockHeader(); }
    } header{*dbf_};
    try {
      begin(true);
    } catch (const TableError& e) {
      fail("APPEND", e.within(cdxName() + ": "));
      return false;
    }
    Dbf::Slot slot;
    try {
      CdxBracket bracket(*cdx_);
      if (!dbf_->findSlot(reuse_, slot)) throw dbfError();
      cdx_->markUpdate(UpdateKind::Append, slot.rec, slot.countBefore,
                       slot.reused ? &slot.old : nullptr);
      if (!dbf_->fillSlot(slot, blank.data())) throw dbfError();
      bracket.keep();  // ended once the record's fields and keys are written
    } catch (const TableError& e) {
      dbf_->releaseRecord();
      fail("APPEND", e.within(name_ + ": "));
      return false;
    }
    n = slot.rec;
    appending_ = true;
    if (slot.reused) reused_ = std::move(slot.old);
  }
  buf_ = disk_ = blank;
  rec_ = n;
  dirty_ = false;
  // The new record's keys are written with its fields, at the next move, append, commit or
  // close: one index update per appended record.
  fresh_ = true;
  key_.clear();
  if (order_ >= 0) {
    try {
      key_ = keyOf(order_, buf_, rec_).value_or("");
    } catch (const ExprError&) {
    }
  }
  return true;
}

bool DbfTable::deleteRecord() {
  if (closed_) return false;
  settle();
  if (rec_ == 0) return false;
  if (readOnly_) {
    refuseWrite("DELETE");
    return false;
  }
  if (!flushPending()) return false;
  if (rec_ == 0) return false;
  if (disk_[0] == '*') return true;
  // The flag alone: a deleted record keeps its keys, as in every xBase program; the
  // navigation passes over it, and a recall gives it back whole.
  std::vector<uint8_t> gone = disk_;
  gone[0] = '*';
  // Unless a key or FOR clause tests DELETED() (FOR ! DELETED(), the tags of database
  // containers): those keys follow the flag, as other programs update them.
  const uint32_t rec = rec_;
  Keys before, after;
  if (cdx_) {
    try {
      before = keysOf(disk_, rec);
      after = keysOf(gone, rec);
    } catch (const ExprError& e) {
      becomeReadOnly("DELETE", rec, e.what());
      return false;
    }
  }
  if (before == after) {
    if (!dbf_->writeRecord(rec, gone.data())) {
      failDbf("DELETE");
      return false;
    }
    buf_ = disk_ = gone;
    return true;
  }
  struct Release {  // the record's lock, taken for the write
    Dbf& d;
    ~Release() { d.releaseRecord(); }
  } release{*dbf_};
  try {
    CdxBracket bracket(*cdx_);
    if (!dbf_->lockRecord(rec)) throw dbfError();
    begin(true);
    cdx_->markUpdate(UpdateKind::Change, rec, dbf_->recordCount(), &disk_);
    if (!dbf_->writeRecord(rec, gone.data())) throw dbfError();
    writeKeys(rec, &before, after);
    bracket.end();
  } catch (const TableError& e) {
    fail("DELETE", e.within(cdxName() + ": "));
    return false;
  }
  buf_ = disk_ = gone;
  if (order_ >= 0) key_ = after[order_].value_or(key_);
  return true;
}

void DbfTable::commit() {
  if (closed_ || !dbf_) return;
  flushPending();
  if (!dbf_->flush()) failDbf("COMMIT");
  if (cdx_ && !cdx_->flush())
    fail("COMMIT", ioError(cdxName() + ": the index cannot be flushed").failure());
}

void DbfTable::close() {
  if (closed_) return;
  if (dbf_) commit();  // a table whose opening failed has nothing to write
  closed_ = true;
  toEof();
  cdx_.reset();
  dbf_.reset();
}

bool DbfTable::lockFile() {
  if (closed_) return false;
  if (dbf_->lockFile(true)) return true;
  failDbf("LOCK");
  return false;
}
void DbfTable::unlockFile() {
  if (!closed_) dbf_->unlockFile();
}

std::string DbfTable::cdxName() const {
  return rt::lower(name_) + ".cdx";
}

}  // namespace px::table::dbf
