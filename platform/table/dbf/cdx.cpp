/*
 * Reads and updates a compact compound index: one file whose header page leads to a tag directory,
 * itself a small tree of tag names and tag-header offsets, and whose tags each own a tree of
 * fixed-length keys with record numbers. Pages come through page(), which serves the file's front
 * from one initial read and the rest from an LRU cache; node() decodes interior pages directly and
 * leaf pages through LeafCursor, keeping decoded nodes within a byte budget. Readers and writers
 * work inside brackets, beginRead or beginWrite then end, that lock one byte and compare the
 * header's free list and change counter to decide whether caches are stale. Updates rewrite nodes
 * bottom-up in fixUp, can record a pending update in the header with markUpdate, and finish writes
 * the header last. create and overwrite write whole images.
 */
#include "platform/table/dbf/cdx.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/runtime/endian.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"

namespace px::table::dbf {

namespace {
// Atomic so any thread may change it; 370 stores a negative wait as zero.
std::atomic<int> gLockWait{10000};
}  // namespace

int lockWaitMilliseconds() {
  return gLockWait.load();
}
void setLockWaitMilliseconds(int ms) {
  gLockWait.store(ms < 0 ? 0 : ms);
}

TableError ioError(const std::string& what) {
  // The OS error is read at the call, so this is built right after the failing operation; a
  // nonzero code 5 appends " (OS error 5)".
  int os = rt::lastOsError();
  return TableError(what + (os ? " (OS error " + std::to_string(os) + ")" : ""), FailureKind::Io,
                    os);
}

TableError busyError(const std::string& what) {
  return TableError(what, FailureKind::Busy, rt::lastOsError());
}

bool lockBounded(rt::File& f, uint64_t offset, uint64_t length, bool exclusive) {
  using Clock = std::chrono::steady_clock;
  // With a wait of zero the deadline has passed after the first failed try, so only one attempt is
  // made.
  const auto deadline = Clock::now() + std::chrono::milliseconds(lockWaitMilliseconds());
  for (int i = 0;; ++i) {
    // The last argument asks for a try that does not block; waiting happens here instead, 1 ms
    // between the first 20 tries and 5 ms after.
    if (f.lock(offset, length, exclusive, false)) return true;
    // A conflict with another holder is worth waiting for; any other failure is not.
    if (!rt::networkError() || Clock::now() >= deadline) return false;
    rt::sleepMilliseconds(i < 20 ? 1 : 5);
  }
}

namespace {

int bitLength(uint64_t v) {
  // The count of bits needed to hold v: 0 gives 0, 5 gives 3, 255 gives 8.
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

std::string where(uint32_t off) {
  return " (index page at " + std::to_string(off) + ")";
}

[[noreturn]] void corrupt(const std::string& what, uint32_t off) {
  throw TableError("corrupt index: " + what + where(off));
}

// The entries of a leaf page decoded in order, one at a time, into one key buffer: the
// record number and duplicate and trailing counts from each entry's bits, the key's new
// bytes from the back of the page. The page's widths and each entry's counts are checked
// against the page; what does not fit throws TableError with the page's offset.
class LeafCursor {
 public:
  // Keys are packed from the page's end downwards, so keyPos_ starts at kPage, while entries run
  // upwards from kLeafEntries; floor_ marks where the entries end and key bytes may not go below
  // it.
  LeafCursor(const uint8_t* page, uint32_t off, size_t keyLen, bool binary)
      : p_(page),
        off_(off),
        keyLen_(keyLen),
        fill_(binary ? '\0' : ' '),
        count_(rt::getLe16(page + kNodeCount)),
        recMask_(rt::getLe32(page + kLeafRecMask)),
        dupMask_(page[kLeafDupMask]),
        trlMask_(page[kLeafTrlMask]),
        recBits_(page[kLeafRecBits]),
        dupBits_(page[kLeafDupBits]),
        kb_(page[kLeafEntryBytes]),
        cur_(keyLen, fill_) {
    if (count_ > 0) {
      // Checked only for a non-empty leaf: the entries must fit the leaf's room and the three bit
      // fields must fit one entry's bytes.
      if (kb_ == 0 || kb_ > kLeafMaxEntryBytes || count_ * kb_ > kLeafRoom)
        corrupt("leaf entry size", off);
      if (recBits_ + dupBits_ + page[kLeafTrlBits] > static_cast<int>(8 * kb_))
        corrupt("leaf bit widths", off);
    }
    floor_ = kLeafEntries + count_ * kb_;
  }

  size_t count() const { return count_; }
  // Decodes the next entry into key() and rec(); false after the last.
  bool next() {
    if (i_ == count_) return false;
    uint64_t v = 0;
    const uint8_t* e = p_ + kLeafEntries + i_ * kb_;
    // An entry's bytes are little-endian: byte b supplies bits 8b to 8b+7 of the packed value.
    for (size_t b = 0; b < kb_; ++b)
      v |= uint64_t(e[b]) << (8 * b);
    rec_ = static_cast<uint32_t>(v & recMask_);
    size_t dup = static_cast<size_t>((v >> recBits_) & dupMask_);
    const size_t trl = static_cast<size_t>((v >> (recBits_ + dupBits_)) & trlMask_);
    if (i_ == 0) dup = 0;  // each leaf decodes alone
    // dup bytes are kept from the previous key and trl bytes are fill, so together they cannot
    // exceed the key: with keyLen 10, dup 4 and trl 3, three fresh bytes are read from just below
    // the previous key's.
    if (dup + trl > keyLen_) corrupt("leaf key counts", off_);
    const size_t fresh = keyLen_ - dup - trl;
    // Checked before subtracting, so keyPos_ never drops into the entry area or wraps below zero.
    if (keyPos_ < floor_ + fresh) corrupt("leaf keys overlap the entries", off_);
    keyPos_ -= fresh;
    // cur_ is reused: its first dup bytes still hold the previous key's prefix, the fresh bytes
    // follow, and the tail is rewritten with fill.
    std::memcpy(cur_.data() + dup, p_ + keyPos_, fresh);
    std::memset(cur_.data() + dup + fresh, fill_, trl);
    ++i_;
    return true;
  }
  const std::string& key() const { return cur_; }
  uint32_t rec() const { return rec_; }
  // The key decoded last, given away: the cursor is not advanced after it.
  std::string takeKey() { return std::move(cur_); }

 private:
  const uint8_t* p_;
  uint32_t off_;
  size_t keyLen_;
  char fill_;
  size_t count_;
  uint32_t recMask_, dupMask_, trlMask_;
  int recBits_, dupBits_;
  size_t kb_;
  std::string cur_;
  size_t floor_ = 0;
  size_t keyPos_ = kPage;
  size_t i_ = 0;
  uint32_t rec_ = 0;
};

// Encodes a leaf; false when the entries do not fit in one page.
bool encodeLeaf(uint16_t attr, uint32_t left, uint32_t right, const std::vector<IndexEntry>& es,
                size_t keyLen, bool binary, uint8_t* out) {
  std::memset(out, 0, kPage);
  const char fill = binary ? '\0' : ' ';
  // Bits for the duplicate and trailing counts must hold keyLen itself: keyLen 10 gives 4 bits.
  int dupBits = bitLength(keyLen);
  uint32_t maxRec = 0;
  for (auto& e : es)
    maxRec = std::max(maxRec, e.rec);
  int need = std::max(1, bitLength(maxRec));
  int kb = 1;
  // The smallest entry whose record bits, after two count fields, hold the largest record: keyLen
  // 10 and record 1000 need 10 bits; 1 byte leaves 0, 2 leave 8, 3 leave 16, so kb is 3 with 16
  // record bits.
  while (8 * kb - 2 * dupBits < need)
    ++kb;
  int recBits = 8 * kb - 2 * dupBits;
  int trlBits = dupBits;
  // Record bits beyond 32 go to the trailing count, so rec always fits the 32-bit mask.
  if (recBits > 32) {
    trlBits += recBits - 32;
    recBits = 32;
  }
  rt::putLe16(out + kNodeAttr, attr);
  rt::putLe16(out + kNodeCount, static_cast<uint32_t>(es.size()));
  rt::putLe32(out + kNodeLeft, left);
  rt::putLe32(out + kNodeRight, right);
  // At 32 bits the mask is written directly because shifting 1u by 32 is undefined.
  rt::putLe32(out + kLeafRecMask, recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1);
  out[kLeafDupMask] = static_cast<uint8_t>((1u << dupBits) - 1);
  out[kLeafTrlMask] = static_cast<uint8_t>(trlBits >= 8 ? 0xFF : (1u << trlBits) - 1);
  out[kLeafRecBits] = static_cast<uint8_t>(recBits);
  out[kLeafDupBits] = static_cast<uint8_t>(dupBits);
  out[kLeafTrlBits] = static_cast<uint8_t>(trlBits);
  out[kLeafEntryBytes] = static_cast<uint8_t>(kb);
  size_t used = 0;
  size_t keyPos = kPage;
  const std::string* prev = nullptr;
  size_t prevTrl = 0;
  for (size_t i = 0; i < es.size(); ++i) {
    const std::string& k = es[i].key;
    size_t trl = 0;
    // Trailing fill counts from the key's end; a key made wholly of fill has trl equal to keyLen
    // and no fresh bytes.
    while (trl < keyLen && k[keyLen - 1 - trl] == fill)
      ++trl;
    // The shared prefix stops where either key's trailing fill begins: readers rebuild the
    // previous key from its stored bytes only (Perl's XBase fills the rest with NULs).
    size_t dup = 0;
    if (prev) {
      while (dup < keyLen && (*prev)[dup] == k[dup])
        ++dup;
      dup = std::min({dup, keyLen - trl, keyLen - prevTrl});
    }
    size_t fresh = keyLen - dup - trl;
    // Entry bytes and fresh key bytes share one area, so the room is checked as each entry is
    // added and a leaf that overflows is reported, not cut.
    used += static_cast<size_t>(kb) + fresh;
    if (used > kLeafRoom) return false;
    uint64_t v =
        uint64_t(es[i].rec) | uint64_t(dup) << recBits | uint64_t(trl) << (recBits + dupBits);
    for (int b = 0; b < kb; ++b)
      out[kLeafEntries + i * static_cast<size_t>(kb) + b] = static_cast<uint8_t>(v >> (8 * b));
    keyPos -= fresh;
    std::memcpy(out + keyPos, k.data() + dup, fresh);
    prev = &k;
    prevTrl = trl;
  }
  // The free count lets a reader see how much of the room is left.
  rt::putLe16(out + kLeafFree, static_cast<uint32_t>(kLeafRoom - used));
  return true;
}

}  // namespace

int compareKeys(const std::string& a, const std::string& b) {
  // Unsigned byte order over the common length, then the shorter first: "AB" sorts before "ABC";
  // the result is always -1, 0 or 1.
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

static int compareEntry(const IndexEntry& e, const std::string& key, uint32_t rec) {
  // Equal keys are ordered by record number, which is how duplicates sit in every tree here.
  int c = compareKeys(e.key, key);
  if (c) return c;
  return e.rec < rec ? -1 : (e.rec > rec ? 1 : 0);
}

Cdx::Cdx(std::unique_ptr<rt::File> file, bool writable)
    : file_(std::move(file)), writable_(writable) {
  // Read without the index's lock (one round trip less to the file server): the change
  // counter is written last by every update, so the first bracket, which reads it again
  // under the lock, reloads whatever an update running meanwhile changed; an update mark
  // seen is looked at again under the locks by the repair. What does not read as an index
  // (the tag directory rewritten by a repair at that moment) is read again under the lock.
  try {
    load();
    return;
  } catch (const TableError& e) {
    // Only a damaged-looking read is tried again; I/O failures and the rest go straight to the
    // caller.
    if (e.kind() != FailureKind::Damaged) throw;
  }
  // Drops whatever the failed load cached, front_ included, before reading again under a shared
  // lock that is released on both paths.
  clearCache();
  if (!lockBounded(*file_, kLockByte, 1, false)) throw busyError("the index cannot be locked");
  try {
    load();
  } catch (...) {
    file_->unlock(kLockByte, 1);
    throw;
  }
  file_->unlock(kLockByte, 1);
}

namespace {

// FNV-1a over the mark's fields and image: a mark whose write was cut short is told apart.
uint32_t markSum(const uint8_t* m, size_t imageLen) {
  uint32_t h = 2166136261u;
  auto add = [&](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      h = (h ^ p[i]) * 16777619u;
  };
  // The checksum covers everything from the kind up to the checksum field itself, then the image
  // bytes, so the stored sum never feeds its own value.
  add(m + kMarkKind, kMarkSum - kMarkKind);
  add(m + kMarkLength, imageLen);
  return h;
}

PendingUpdate parseMark(const uint8_t* m) {
  // No marker text means no pending update: the empty PendingUpdate tests false.
  if (std::memcmp(m + kMarkMagic, kMarkText, sizeof kMarkText) != 0) return {};
  PendingUpdate p;
  // The image length is read only when the has-image byte is exactly 1.
  const uint16_t len = m[kMarkHasImage] == 1 ? rt::getLe16(m + kMarkImageLen) : 0;
  if (len > kImageMax || markSum(m, len) != rt::getLe32(m + kMarkSum)) {
    // A mark not written whole: its update wrote nothing else, but the index is rebuilt.
    p.kind = UpdateKind::Rebuild;
    return p;
  }
  const uint8_t kind = m[kMarkKind];
  // A kind outside 1 to 3 is treated as a rebuild.
  p.kind = kind >= 1 && kind <= 3 ? static_cast<UpdateKind>(kind) : UpdateKind::Rebuild;
  p.rec = rt::getLe32(m + kMarkRecord);
  p.count = rt::getLe32(m + kMarkCount);
  if (len > 0) p.before.assign(m + kMarkLength, m + kMarkLength + len);
  return p;
}

}  // namespace

void Cdx::readHead() {
  // Cleared first so that a short read with no OS error is told apart from a failed one and
  // reported as an index shorter than its header.
  rt::setLastOsError(0);
  if (file_->readAt(0, head_, kHeadBytes) != kHeadBytes) {
    if (rt::lastOsError() != 0) throw ioError("index header cannot be read");
    throw TableError("index shorter than its header");
  }
  pending_ = parseMark(head_ + kMarkOffset);
}

void Cdx::load() {
  // The front of the index in one read: the header, the tag directory and, as indexes are
  // written, the tags' headers and expressions (one round trip to the file server); a
  // read that ends short gives the size too.
  std::vector<uint8_t> front(kFrontBytes);
  rt::setLastOsError(0);
  const size_t got = file_->readAt(0, front.data(), front.size());
  if (got < front.size() && rt::lastOsError() != 0) throw ioError("index header cannot be read");
  // A short read already tells the size; a full one asks the file.
  int64_t size = got < front.size() ? static_cast<int64_t>(got) : file_->size();
  if (size < 0) throw ioError("index size cannot be read");
  if (size < kTagHeaderBytes) throw TableError("index shorter than its header");
  if (size > kMaxIndexBytes) throw TableError("index larger than 2 GiB");
  // The usable end is rounded down to whole pages, so a trailing partial page is never read as a
  // page.
  fileEnd_ = static_cast<uint32_t>(size / kPage * kPage);
  // The front copy keeps only whole pages inside the file, so page() never serves bytes beyond
  // fileEnd_ from it.
  front.resize(std::min<size_t>(got, fileEnd_) / kPage * kPage);
  if (front.size() < kTagHeaderBytes) throw TableError("index shorter than its header");
  // Must come before front_ is set, since clearCache also empties front_.
  clearCache();
  std::memcpy(head_, front.data(), kHeadBytes);
  pending_ = parseMark(head_ + kMarkOffset);
  front_ = std::move(front);
  const uint8_t* h = head_;
  freeHead_ = rt::getLe32(h + kHdrFreeList);
  counter_ = rt::getBe32(h + kHdrCounter);
  // The compound header page lies in front_, so this costs no read.
  const uint8_t* p = page(kCompoundHeader);
  directory_.name = "(directory)";
  directory_.root = rt::getLe32(p + kHdrRoot);
  directory_.keyLen = rt::getLe16(p + kHdrKeyLen);
  directory_.options = p[kHdrOptions];
  if (directory_.keyLen == 0 || directory_.keyLen > kMaxKeyLen)
    corrupt("tag directory key length " + std::to_string(directory_.keyLen), 0);
  if ((directory_.options & kOptCompact) == 0) throw TableError("not a compact compound index");
  loadDirectory();
}

void Cdx::loadDirectory() {
  tags_.clear();
  std::vector<std::pair<std::string, uint32_t>> names;
  IndexEntry e;
  bool ok = firstIn(directory_, e);
  // One name per page at most is plausible; more than pages plus one means the chain of leaves
  // loops.
  size_t guard = fileEnd_ / kPage + 1;
  while (ok) {
    std::string name(e.key);
    // Names are stored padded with spaces or NULs; the padding is cut and the name upper-cased so
    // findTag matches any case.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
      name.pop_back();
    names.emplace_back(rt::upper(name), e.rec);
    if (names.size() > guard) corrupt("tag directory loops", directory_.root);
    ok = afterIn(directory_, e.key, e.rec, e);
  }
  for (auto& [name, off] : names)
    tags_.push_back(readTagHeader(name, off));
}

TagInfo Cdx::readTagHeader(const std::string& name, uint32_t off) {
  // A tag header must be page-aligned, not at offset 0, and lie wholly inside the file.
  if (off % kPage || off == 0 || static_cast<uint64_t>(off) + kTagHeaderBytes > fileEnd_)
    corrupt("tag " + name + " header outside the file", off);
  TagInfo t;
  t.name = name;
  t.header = off;
  const uint8_t* p = page(off);
  t.root = rt::getLe32(p + kHdrRoot);
  t.keyLen = rt::getLe16(p + kHdrKeyLen);
  t.options = p[kHdrOptions];
  t.descending = rt::getLe16(p + kHdrDescending) == 1;
  uint16_t forStart = rt::getLe16(p + kHdrForStart), forLen = rt::getLe16(p + kHdrForLen);
  uint16_t keyStart = rt::getLe16(p + kHdrKeyStart), keyLenText = rt::getLe16(p + kHdrKeyTextLen);
  if (t.keyLen == 0 || t.keyLen > kMaxKeyLen)
    corrupt("tag " + name + " key length " + std::to_string(t.keyLen), off);
  const uint8_t* pool = page(off + kHdrPool);
  auto text = [&](uint16_t start, uint16_t len) -> std::string {
    // Stored lengths count a terminator, so 1 or less means an empty text; the rest is clipped to
    // the pool and cut at its first NUL: start 0 with length 6 gives up to five characters.
    if (len <= 1 || start >= kPoolBytes) return {};
    size_t n = std::min<size_t>(len - 1u, kPoolBytes - start);
    std::string s(reinterpret_cast<const char*>(pool + start), n);
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  };
  t.keyExpr = text(keyStart, keyLenText);
  t.forExpr = text(forStart, forLen);
  return t;
}

int Cdx::findTag(std::string_view name) const {
  // Case-insensitive, and -1 when no tag of the name was loaded.
  std::string n = rt::upper(name);
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].name == n) return static_cast<int>(i);
  return -1;
}

// ---- pages

const uint8_t* Cdx::page(uint32_t off) {
  // Order: bounds, the front copy, the LRU cache, then a read; a page read is put at the front and
  // the oldest pages go once the cache holds more than kPageCacheBytes / (kPage + 64) of them.
  if (off % kPage || static_cast<uint64_t>(off) + kPage > fileEnd_)
    throw TableError("corrupt index: page pointer " + std::to_string(off) + " outside the file");
  if (off + kPage <= front_.size()) return front_.data() + off;
  auto it = cache_.find(off);
  if (it != cache_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second.data();
  }
  std::vector<uint8_t> buf(kPage);
  rt::setLastOsError(0);
  if (file_->readAt(off, buf.data(), kPage) != kPage) {
    if (rt::lastOsError() != 0) throw ioError("index page cannot be read" + where(off));
    throw TableError("corrupt index: page" + where(off) + " cut short");
  }
  lru_.emplace_front(off, std::move(buf));
  cache_[off] = lru_.begin();
  while (cache_.size() > kPageCacheBytes / (kPage + 64)) {
    cache_.erase(lru_.back().first);
    // An evicted page also loses its decoded node, so node() never keeps a node whose page is
    // gone.
    dropDecoded(lru_.back().first);
    lru_.pop_back();
  }
  // The pointer stays good until enough other pages are read to evict it or the caches are
  // cleared.
  return lru_.front().second.data();
}

void Cdx::writePage(uint32_t off, const uint8_t* data) {
  // Writes go straight to the file; the cached copies, the header copy and fileEnd_ then follow
  // the written bytes.
  if (!writable_) throw TableError("index opened read-only", FailureKind::ReadOnly);
  if (file_->writeAt(off, data, kPage) != kPage)
    throw ioError("index page cannot be written" + where(off));
  modified_ = true;
  if (off == kCompoundHeader) std::memcpy(head_, data, kHeadBytes);
  if (off + kPage > fileEnd_) fileEnd_ = off + kPage;
  dropDecoded(off);
  patchCached(off, 0, data, kPage);
}

void Cdx::patchCached(uint32_t off, uint32_t at, const uint8_t* data, uint32_t n) {
  // The front copy and the LRU copy are patched separately because a page can sit in either.
  if (off + kPage <= front_.size()) std::memcpy(front_.data() + off + at, data, n);
  auto it = cache_.find(off);
  if (it != cache_.end()) std::memcpy(it->second->second.data() + at, data, n);
}

void Cdx::dropDecoded(uint32_t off) {
  auto d = decoded_.find(off);
  if (d == decoded_.end()) return;
  // The same size estimate node() adds, so the running total stays matched; keys over 15 bytes add
  // their length plus one, and the subtraction stops at zero.
  size_t keyLen = d->second->e.empty() ? 0 : d->second->e.front().key.size();
  size_t bytes =
      sizeof(Node) + d->second->e.size() * (sizeof(IndexEntry) + (keyLen > 15 ? keyLen + 1 : 0));
  decodedBytes_ -= std::min(decodedBytes_, bytes);
  decoded_.erase(d);
}

void Cdx::clearCache() {
  front_.clear();
  cache_.clear();
  lru_.clear();
  decoded_.clear();
  decodedBytes_ = 0;
}

void Cdx::readHeaderWord() {
  readHead();
  const uint8_t* h = head_;
  uint32_t freeHead = rt::getLe32(h + kHdrFreeList), counter = rt::getBe32(h + kHdrCounter);
  // Unchanged free list and counter mean no other writer has changed the index, so every cache is
  // kept.
  if (freeHead == freeHead_ && counter == counter_) return;
  clearCache();
  freeHead_ = freeHead;
  counter_ = counter;
  int64_t size = file_->size();
  if (size < 0) throw ioError("index size cannot be read");
  if (size < kTagHeaderBytes) throw TableError("index shorter than its header");
  // After a change the size, the directory root and each tag's root are read again; the tags
  // themselves are not reloaded.
  fileEnd_ = static_cast<uint32_t>(std::min<int64_t>(size, kMaxIndexBytes) / kPage * kPage);
  directory_.root = rt::getLe32(page(kCompoundHeader) + kHdrRoot);
  for (auto& t : tags_)
    t.root = rt::getLe32(page(t.header) + kHdrRoot);
}

void Cdx::beginRead() {
  // Nesting only counts depth: a read inside a write keeps the write's exclusive lock.
  if (bracket_ > 0) {
    ++bracket_;
    return;
  }
  if (!lockBounded(*file_, kLockByte, 1, false)) throw busyError("the index cannot be locked");
  bracket_ = 1;
  writing_ = false;
  try {
    readHeaderWord();
    // A pending mark left by an interrupted update stops any read; the lock and the bracket are
    // released before the exception leaves.
    if (pending_) throw InterruptedUpdate(pending_);
  } catch (...) {
    bracket_ = 0;
    file_->unlock(kLockByte, 1);
    throw;
  }
}

void Cdx::beginWrite(bool repairing) {
  if (!writable_) throw TableError("index opened read-only", FailureKind::ReadOnly);
  if (bracket_ > 0) {
    // A write cannot start inside a read, since the byte is held only shared.
    if (!writing_) throw TableError("index update inside a read");
    ++bracket_;
    return;
  }
  if (!lockBounded(*file_, kLockByte, 1, true)) throw busyError("the index cannot be locked");
  bracket_ = 1;
  writing_ = true;
  modified_ = false;
  marked_ = false;
  try {
    readHeaderWord();
    if (pending_ && !repairing) throw InterruptedUpdate(pending_);
    // A repair may enter with the mark set; marked_ makes finish write the header and clear the
    // mark even if the repair changes no page.
    marked_ = static_cast<bool>(pending_);  // a repair ends by clearing it
  } catch (...) {
    bracket_ = 0;
    file_->unlock(kLockByte, 1);
    throw;
  }
}

void Cdx::end() {
  // Only the outermost end finishes; an end with no bracket open is ignored.
  if (bracket_ == 0 || --bracket_ > 0) return;
  finish(true);
}

void Cdx::finish(bool whole) {
  bool written = true;
  if (writing_ && (modified_ || marked_)) {
    // The header last: the free list and the counter, and in the same write the mark
    // cleared, so that the update counts as done only once everything else is written.
    ++counter_;
    rt::putLe32(head_ + kHdrFreeList, freeHead_);
    rt::putBe32(head_ + kHdrCounter, counter_);
    const bool clear = marked_ && whole;
    if (clear) std::memset(head_ + kMarkOffset, 0, kMarkLength);
    // The header is written from the free list to the end of the counters, or on to the end of the
    // mark when one was set, then flushed.
    const uint32_t end = marked_ ? kMarkOffset + kMarkLength : kHdrCountersEnd;
    const uint32_t n = end - kHdrFreeList;
    written = file_->writeAt(kHdrFreeList, head_ + kHdrFreeList, n) == n && file_->flush();
    patchCached(kCompoundHeader, kHdrFreeList, head_ + kHdrFreeList, n);
    // The pending mark is forgotten only after the header write and flush succeeded.
    if (written && clear) pending_ = {};
  }
  modified_ = false;
  writing_ = false;
  marked_ = false;
  // The lock is released even when the write failed, before the error is thrown.
  file_->unlock(kLockByte, 1);
  if (!written) {
    TableError e = ioError("index header cannot be written");
    clearCache();
    counter_ = ~counter_;  // reloaded at the next bracket
    throw e;
  }
}

void Cdx::overwrite(std::vector<uint8_t> img) {
  if (bracket_ == 0 || !writing_) throw TableError("index rewritten outside an update");
  if (img.size() < kTagHeaderBytes || img.size() % kPage || img.size() > kMaxIndexBytes)
    throw TableError("rebuilt index of " + std::to_string(img.size()) + " bytes");
  std::vector<std::pair<std::string, bool>> binary;
  // Binary flags are not stored in the file, so they are saved by tag name and put back after
  // loadDirectory rebuilds tags_.
  for (const TagInfo& t : tags_)
    binary.emplace_back(t.name, t.binary);
  // One more than the current counter, so every other process sees a change and reloads.
  const uint32_t counter = counter_ + 1;
  rt::putBe32(img.data() + kHdrCounter, counter);
  // Written with the mark of a rebuild, cleared when the bracket ends: a rewrite cut short
  // is rebuilt again by the next bracket.
  uint8_t* mark = img.data() + kMarkOffset;
  // The image room after the mark is cleared too, so no earlier image can be read with the new
  // mark.
  std::memset(mark, 0, kMarkLength + kImageMax);
  std::memcpy(mark + kMarkMagic, kMarkText, sizeof kMarkText);
  mark[kMarkKind] = static_cast<uint8_t>(UpdateKind::Rebuild);
  rt::putLe32(mark + kMarkSum, markSum(mark, 0));
  marked_ = true;
  clearCache();
  counter_ = ~counter_;  // reloaded at the next bracket should the rewrite fail
  if (file_->writeAt(0, img.data(), img.size()) != img.size() ||
      !file_->truncate(static_cast<int64_t>(img.size())) || !file_->flush())
    throw ioError("the rebuilt index cannot be written");
  // The state is set from the image only after the write, truncate and flush all succeeded.
  fileEnd_ = static_cast<uint32_t>(img.size());
  freeHead_ = rt::getLe32(img.data() + kHdrFreeList);
  counter_ = counter;
  modified_ = false;
  std::memcpy(head_, img.data(), kHeadBytes);
  directory_.root = rt::getLe32(img.data() + kHdrRoot);
  loadDirectory();
  for (auto& [name, bin] : binary) {
    int i = findTag(name);
    if (i >= 0) tags_[static_cast<size_t>(i)].binary = bin;
  }
}

void Cdx::headerBytes(uint32_t off, uint8_t* out, uint32_t from, uint32_t len) {
  if (from + len > kTagHeaderBytes) throw TableError("header bytes beyond the header");
  for (uint32_t i = from; i < from + len;) {
    // Copied page by page because the header spans two pages that need not both be cached: from
    // kPage - 4 with length 8 takes four bytes from each page.
    const uint32_t p = i / kPage * kPage, n = std::min(from + len, p + kPage) - i;
    std::memcpy(out + (i - from), page(off + p) + (i - p), n);
    i += n;
  }
}

void Cdx::abandon() {
  if (bracket_ != 0) {
    bracket_ = 0;  // the whole bracket ends, however deep
    try {
      finish(false);  // the counter moves on, the mark of an update begun stays
    } catch (const TableError&) {
      // the failure that led here is the one reported
    }
  }
  // After an abandoned bracket nothing cached is trusted, and the flipped counter cannot match the
  // file's.
  clearCache();
  counter_ = ~counter_;  // forces a reload at the next bracket
}

void Cdx::markUpdate(UpdateKind kind, uint32_t rec, uint32_t count,
                     const std::vector<uint8_t>* before) {
  if (bracket_ == 0 || !writing_) throw TableError("index update marked outside an update");
  // The before-image is kept only when it holds 1 to kImageMax bytes; otherwise the mark is
  // written without one.
  const bool image = before && !before->empty() && before->size() <= kImageMax;
  uint8_t m[kMarkLength + kImageMax] = {};
  std::memcpy(m + kMarkMagic, kMarkText, sizeof kMarkText);
  m[kMarkKind] = static_cast<uint8_t>(kind);
  const uint32_t n = kMarkLength + (image ? static_cast<uint32_t>(before->size()) : 0);
  if (image) {
    m[kMarkHasImage] = 1;
    rt::putLe16(m + kMarkImageLen, static_cast<uint32_t>(before->size()));
    std::memcpy(m + kMarkLength, before->data(), before->size());
  }
  rt::putLe32(m + kMarkRecord, rec);
  rt::putLe32(m + kMarkCount, count);
  rt::putLe32(m + kMarkSum, markSum(m, image ? before->size() : 0));
  // Only the mark and its image are written, not the rest of the room.
  if (file_->writeAt(kMarkOffset, m, n) != n)
    throw ioError("index header cannot be written (update mark)");
  std::memcpy(head_ + kMarkOffset, m, n);
  patchCached(kCompoundHeader, kMarkOffset, m, n);
  marked_ = true;
  // Parsed from the bytes just written, so pending_ matches what another reader of the file would
  // see.
  pending_ = parseMark(m);
}

// ---- nodes

Cdx::Node Cdx::readNode(uint32_t off, const TagInfo& t) {
  // A copy, so the caller can change it without touching the shared decoded node.
  return *node(off, t);
}

Cdx::NodeRef Cdx::node(uint32_t off, const TagInfo& t) {
  auto d = decoded_.find(off);
  // Decoded nodes are shared pointers, so a caller still holding one keeps it alive after the
  // cache drops it.
  if (d != decoded_.end()) return d->second;
  const uint8_t* p = page(off);
  auto made = std::make_shared<Node>();
  Node& n = *made;
  n.off = off;
  n.attr = rt::getLe16(p + kNodeAttr);
  n.left = rt::getLe32(p + kNodeLeft);
  n.right = rt::getLe32(p + kNodeRight);
  size_t count = rt::getLe16(p + kNodeCount);
  const size_t keyLen = t.keyLen;
  if (!(n.attr & kAttrLeaf)) {
    // Interior entries have a fixed size: the key, then a big-endian record number and child
    // offset.
    size_t max = kInteriorRoom / (keyLen + kInteriorTail);
    if (count > max) corrupt(std::to_string(count) + " entries in an interior node", off);
    n.e.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* q = p + kNodePrefix + i * (keyLen + kInteriorTail);
      n.e[i].key.assign(reinterpret_cast<const char*>(q), keyLen);
      n.e[i].rec = rt::getBe32(q + keyLen + kInteriorRecord);
      n.e[i].child = rt::getBe32(q + keyLen + kInteriorChild);
    }
  } else {
    LeafCursor c(p, off, keyLen, t.binary);
    n.e.resize(count);
    for (size_t i = 0; c.next(); ++i) {
      n.e[i].key = c.key();
      n.e[i].rec = c.rec();
    }
  }
  // Decoded nodes are kept within their budget: all dropped when it would be exceeded.
  size_t bytes = sizeof(Node) + n.e.size() * (sizeof(IndexEntry) + (keyLen > 15 ? keyLen + 1 : 0));
  if (decodedBytes_ + bytes > kDecodedBytes) {
    decoded_.clear();
    decodedBytes_ = 0;
  }
  decoded_[off] = made;
  decodedBytes_ += bytes;
  return made;
}

bool Cdx::encodeNode(const Node& n, const TagInfo& t, uint8_t* out) const {
  // Leaves take their compressed form; an interior node fails only when its entries exceed the
  // room.
  if (n.leaf()) return encodeLeaf(n.attr, n.left, n.right, n.e, t.keyLen, t.binary, out);
  size_t max = kInteriorRoom / (t.keyLen + kInteriorTail);
  if (n.e.size() > max) return false;
  std::memset(out, 0, kPage);
  rt::putLe16(out + kNodeAttr, n.attr);
  rt::putLe16(out + kNodeCount, static_cast<uint32_t>(n.e.size()));
  rt::putLe32(out + kNodeLeft, n.left);
  rt::putLe32(out + kNodeRight, n.right);
  for (size_t i = 0; i < n.e.size(); ++i) {
    uint8_t* q = out + kNodePrefix + i * (t.keyLen + kInteriorTail);
    std::memcpy(q, n.e[i].key.data(), t.keyLen);
    rt::putBe32(q + t.keyLen + kInteriorRecord, n.e[i].rec);
    rt::putBe32(q + t.keyLen + kInteriorChild, n.e[i].child);
  }
  return true;
}

void Cdx::writeNode(const Node& n, const TagInfo& t) {
  uint8_t buf[kPage];
  // A node that cannot be encoded is an error here; fixUp encodes first and splits instead.
  if (!encodeNode(n, t, buf)) throw TableError("index node overflow" + where(n.off));
  writePage(n.off, buf);
}

uint32_t Cdx::allocPage() {
  uint32_t off;
  // The free list's head is used only when it is a page-aligned page inside the file beyond the
  // first tag header's bytes.
  if (freeHead_ != 0 && freeHead_ != kNone && freeHead_ % kPage == 0 &&
      static_cast<uint64_t>(freeHead_) + kPage <= fileEnd_ && freeHead_ >= kTagHeaderBytes) {
    off = freeHead_;
    // A free page's kFreeNext holds the next free page, so taking the head pops it.
    freeHead_ = rt::getLe32(page(off) + kFreeNext);
  } else {
    if (fileEnd_ > kMaxIndexBytes - kPage) throw TableError("index full (2 GiB)");
    off = fileEnd_;
    fileEnd_ += kPage;  // written by the caller before anything links to it
    // An unusable head leaves the free list treated as empty from then on.
    freeHead_ = 0;
  }
  // A reused page may still have a decoded node from its former use.
  dropDecoded(off);
  return off;
}

void Cdx::freePage(uint32_t off) {
  // The freed page is zeroed apart from its link and put at the head of the free list.
  uint8_t buf[kPage] = {};
  rt::putLe32(buf + kFreeNext, freeHead_);
  writePage(off, buf);
  freeHead_ = off;
}

void Cdx::setRoot(TagInfo& t, uint32_t root) {
  uint8_t buf[kPage];
  // The whole header page is copied and rewritten with only the root changed.
  std::memcpy(buf, page(t.header), kPage);
  rt::putLe32(buf + kHdrRoot, root);
  writePage(t.header, buf);
  t.root = root;
}

bool Cdx::descend(const TagInfo& t, const std::string& key, uint32_t rec, bool strict,
                  std::vector<Path>* path, NodeRef& leaf, uint32_t* rawLeaf) {
  NodeRef n = node(t.root, t);
  bool beyond = false;
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth > 32) corrupt("index tree too deep", n->off);
    if (n->e.empty()) corrupt("empty interior node", n->off);
    size_t i = 0;
    // Each interior entry holds the last key and record of its child, so the first entry at or
    // above the target (above it when strict) leads to the only child that can hold it.
    while (i < n->e.size()) {
      int c = compareEntry(n->e[i], key, rec);
      if (strict ? c > 0 : c >= 0) break;
      ++i;
    }
    // A target above every entry takes the last child and makes the result false, which removeFrom
    // reads as not present.
    if (i == n->e.size()) {
      i = n->e.size() - 1;
      beyond = true;
    }
    uint32_t child = n->e[i].child;
    if (path) path->push_back({*n, i});
    // When asked, a leaf not yet decoded is returned by offset instead, so a seek can scan it once
    // without decoding.
    if (rawLeaf && isRawLeaf(child)) {
      *rawLeaf = child;
      leaf.reset();
      return !beyond;
    }
    n = node(child, t);
  }
  leaf = std::move(n);
  return !beyond;
}

bool Cdx::firstIn(const TagInfo& t, IndexEntry& out) {
  NodeRef n = node(t.root, t);
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth > 32) corrupt("index tree too deep", n->off);
    if (n->e.empty()) corrupt("empty interior node", n->off);
    n = node(n->e.front().child, t);
  }
  // Empty leaves are skipped along the right links; the count of pages bounds the walk so a
  // looping chain throws.
  for (uint32_t guard = fileEnd_ / kPage + 1; n->e.empty(); --guard) {
    if (n->right == kNone) return false;
    if (guard == 0) corrupt("leaf chain loops", n->off);
    n = node(n->right, t);
  }
  out = n->e.front();
  return true;
}

bool Cdx::lastIn(const TagInfo& t, IndexEntry& out) {
  NodeRef n = node(t.root, t);
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth > 32) corrupt("index tree too deep", n->off);
    if (n->e.empty()) corrupt("empty interior node", n->off);
    n = node(n->e.back().child, t);
  }
  for (uint32_t guard = fileEnd_ / kPage + 1; n->e.empty(); --guard) {
    if (n->left == kNone) return false;
    if (guard == 0) corrupt("leaf chain loops", n->off);
    n = node(n->left, t);
  }
  out = n->e.back();
  return true;
}

bool Cdx::isRawLeaf(uint32_t off) {
  return decoded_.find(off) == decoded_.end() &&
         (rt::getLe16(page(off) + kNodeAttr) & kAttrLeaf) != 0;
}

int Cdx::scanLeaf(uint32_t off, const TagInfo& t, const std::string& key, uint32_t rec, bool strict,
                  IndexEntry& out, uint32_t& right) {
  // The leaf's entries through the cursor that node() decodes with, without keeping them: a
  // seek reads a leaf once.
  const uint8_t* p = page(off);
  right = rt::getLe32(p + kNodeRight);
  LeafCursor c(p, off, t.keyLen, t.binary);
  while (c.next()) {
    int cmp = compareKeys(c.key(), key);
    if (cmp == 0) cmp = c.rec() < rec ? -1 : (c.rec() > rec ? 1 : 0);
    if (strict ? cmp > 0 : cmp >= 0) {
      out.rec = c.rec();
      out.key = c.takeKey();
      out.child = 0;
      return 1;
    }
  }
  return 0;
}

// After the descent the leaf chain is walked right until an entry reaches the target, so a target
// beyond the chosen leaf is still found; strict gives the entry after a given key and record,
// which afterIn uses to step.
bool Cdx::seekIn(const TagInfo& t, const std::string& key, uint32_t rec, bool strict,
                 IndexEntry& out) {
  NodeRef n;
  uint32_t raw = kNone;
  descend(t, key, rec, strict, nullptr, n, &raw);
  for (uint32_t guard = fileEnd_ / kPage + 1;; --guard) {
    uint32_t right, at;
    if (!n) {
      at = raw;
      if (scanLeaf(raw, t, key, rec, strict, out, right)) return true;
    } else {
      at = n->off;
      for (auto& e : n->e) {
        int c = compareEntry(e, key, rec);
        if (strict ? c > 0 : c >= 0) {
          out = e;
          return true;
        }
      }
      right = n->right;
    }
    if (right == kNone) return false;
    if (guard == 0) corrupt("leaf chain loops", at);
    // The next leaf is scanned raw or taken decoded, whichever the cache already holds.
    if (isRawLeaf(right)) {
      n.reset();
      raw = right;
    } else {
      n = node(right, t);
    }
  }
}

bool Cdx::afterIn(const TagInfo& t, const std::string& key, uint32_t rec, IndexEntry& out) {
  return seekIn(t, key, rec, true, out);
}

bool Cdx::first(int tag, IndexEntry& out) {
  return firstIn(tags_.at(tag), out);
}
bool Cdx::last(int tag, IndexEntry& out) {
  return lastIn(tags_.at(tag), out);
}
bool Cdx::atOrAfter(int tag, const std::string& key, uint32_t rec, IndexEntry& out) {
  return seekIn(tags_.at(tag), key, rec, false, out);
}
bool Cdx::after(int tag, const std::string& key, uint32_t rec, IndexEntry& out) {
  return seekIn(tags_.at(tag), key, rec, true, out);
}

bool Cdx::before(int tag, const std::string& key, uint32_t rec, IndexEntry& out) {
  const TagInfo& t = tags_.at(tag);
  NodeRef n;
  descend(t, key, rec, false, nullptr, n);
  for (uint32_t guard = fileEnd_ / kPage + 1;; --guard) {
    // Scanned from the right for the last entry below the target, then left through the leaf
    // chain.
    for (size_t i = n->e.size(); i-- > 0;) {
      if (compareEntry(n->e[i], key, rec) < 0) {
        out = n->e[i];
        return true;
      }
    }
    if (n->left == kNone) return false;
    if (guard == 0) corrupt("leaf chain loops", n->off);
    n = node(n->left, t);
  }
}

// ---- updates

void Cdx::fixUp(std::vector<Path>& path, Node node, TagInfo& t, bool atEnd) {
  for (;;) {
    const bool isRoot = path.empty();
    // An emptied node other than the root is unlinked from both neighbours, freed, and its entry
    // removed from the parent, which is then fixed in turn.
    if (node.e.empty() && !isRoot) {
      if (node.left != kNone) {
        Node l = readNode(node.left, t);
        l.right = node.right;
        writeNode(l, t);
      }
      if (node.right != kNone) {
        Node r = readNode(node.right, t);
        r.left = node.left;
        writeNode(r, t);
      }
      freePage(node.off);
      Path p = std::move(path.back());
      path.pop_back();
      p.node.e.erase(p.node.e.begin() + static_cast<ptrdiff_t>(p.idx));
      node = std::move(p.node);
      continue;
    }
    // An emptied root becomes a leaf root, so the tree stays a single empty leaf.
    if (node.e.empty() && isRoot)
      node.attr = static_cast<uint16_t>(node.attr | kAttrRoot | kAttrLeaf);
    uint8_t buf[kPage];
    if (encodeNode(node, t, buf)) {
      writePage(node.off, buf);
      if (isRoot) return;
      Path p = std::move(path.back());
      path.pop_back();
      IndexEntry& pe = p.node.e[p.idx];
      const IndexEntry& last = node.e.back();
      // The parent's entry changes only when the node's last key or record changed; otherwise the
      // walk stops here.
      if (pe.key == last.key && pe.rec == last.rec) return;
      pe.key = last.key;
      pe.rec = last.rec;
      node = std::move(p.node);
      continue;
    }
    // Split: the right half goes to a new page. An entry added after the last of the tag
    // (keys growing with each append, the common case) leaves the left page full and
    // starts the right one: an even split would leave every page half empty for good and
    // the tree twice as deep.
    size_t n = node.e.size();
    size_t s = atEnd ? n - 1 : n / 2;
    if (node.leaf()) {
      std::vector<IndexEntry> l, r;
      bool found = false;
      // Leaves compress by content, so the split point nearest s whose two halves both encode is
      // searched outward; the d > s test stops s - d from wrapping below zero.
      for (size_t d = 0; d <= n && !found; ++d) {
        for (int sign : {1, -1}) {
          size_t cand = sign > 0 ? s + d : s - d;
          if (cand == 0 || cand >= n || (sign < 0 && d > s)) continue;
          l.assign(node.e.begin(), node.e.begin() + static_cast<ptrdiff_t>(cand));
          r.assign(node.e.begin() + static_cast<ptrdiff_t>(cand), node.e.end());
          if (encodeLeaf(node.attr, 0, 0, l, t.keyLen, t.binary, buf) &&
              encodeLeaf(node.attr, 0, 0, r, t.keyLen, t.binary, buf)) {
            s = cand;
            found = true;
            break;
          }
        }
      }
      if (!found) throw TableError("index leaf cannot be split" + where(node.off));
    }
    Node right;
    right.off = allocPage();
    // Both halves lose the root flag; a new root is made above them when the split node was the
    // root.
    right.attr = static_cast<uint16_t>(node.attr & ~uint32_t{kAttrRoot});
    node.attr = right.attr;
    right.e.assign(node.e.begin() + static_cast<ptrdiff_t>(s), node.e.end());
    node.e.resize(s);
    right.left = node.off;
    right.right = node.right;
    // The new page first, then the links to it: the page that was split, its old right
    // neighbour's back link, the parent (or a new root) last.
    writeNode(right, t);
    const uint32_t oldRight = node.right;
    node.right = right.off;
    writeNode(node, t);
    if (oldRight != kNone) {
      Node r = readNode(oldRight, t);
      r.left = right.off;
      writeNode(r, t);
    }
    if (isRoot) {
      Node root;
      root.off = allocPage();
      root.attr = kAttrRoot;
      // The new root holds one entry per half, each its last key and record with the half's page.
      root.e.push_back({node.e.back().key, node.e.back().rec, node.off});
      root.e.push_back({right.e.back().key, right.e.back().rec, right.off});
      writeNode(root, t);
      setRoot(t, root.off);
      return;
    }
    Path p = std::move(path.back());
    path.pop_back();
    // The parent's entry now leads to the left half, and a new entry after it to the right half;
    // the parent is fixed next and may split in turn.
    p.node.e[p.idx] = {node.e.back().key, node.e.back().rec, node.off};
    p.node.e.insert(p.node.e.begin() + static_cast<ptrdiff_t>(p.idx) + 1,
                    {right.e.back().key, right.e.back().rec, right.off});
    node = std::move(p.node);
  }
}

void Cdx::insertInto(TagInfo& t, const std::string& key, uint32_t rec) {
  // Keys must be exactly the tag's length; an entry with the same key and record already present
  // is left as it is.
  if (key.size() != t.keyLen) throw TableError("key of the wrong length for tag " + t.name);
  std::vector<Path> path;
  NodeRef ref;
  descend(t, key, rec, false, &path, ref);
  Node leaf = *ref;
  size_t i = 0;
  while (i < leaf.e.size() && compareEntry(leaf.e[i], key, rec) < 0)
    ++i;
  if (i < leaf.e.size() && compareEntry(leaf.e[i], key, rec) == 0) return;
  // An entry after the last of the rightmost leaf asks fixUp for the uneven split.
  const bool atEnd = i == leaf.e.size() && leaf.right == kNone;
  leaf.e.insert(leaf.e.begin() + static_cast<ptrdiff_t>(i), {key, rec, 0});
  fixUp(path, std::move(leaf), t, atEnd);
}

bool Cdx::removeFrom(TagInfo& t, const std::string& key, uint32_t rec) {
  std::vector<Path> path;
  NodeRef ref;
  // A key beyond every entry cannot be present; a false result also covers a key or record not
  // found in the leaf.
  if (!descend(t, key, rec, false, &path, ref)) return false;
  Node leaf = *ref;
  for (size_t i = 0; i < leaf.e.size(); ++i) {
    if (compareEntry(leaf.e[i], key, rec) == 0) {
      leaf.e.erase(leaf.e.begin() + static_cast<ptrdiff_t>(i));
      fixUp(path, std::move(leaf), t, false);
      return true;
    }
  }
  return false;
}

void Cdx::insert(int tag, const std::string& key, uint32_t rec) {
  insertInto(tags_.at(tag), key, rec);
}
bool Cdx::remove(int tag, const std::string& key, uint32_t rec) {
  return removeFrom(tags_.at(tag), key, rec);
}

// ---- creation

void Cdx::create(rt::File& file, const std::vector<TagSpec>& specs,
                 const std::vector<uint32_t>& headers) {
  // With no offsets given, each tag takes its two header pages and then its root page, one tag
  // after another; with offsets, each header is checked for alignment, range and overlap, and the
  // roots follow the furthest header.
  std::vector<TagSpec> tags = specs;
  const size_t n = tags.size();
  // Each tag's header (two pages) and its empty root: by default one after the other from
  // the first tag header's place; with given header offsets, the roots after the last header.
  std::vector<uint32_t> at(n), root(n);
  uint32_t end = kFirstTagHeader;
  for (size_t i = 0; i < n; ++i) {
    at[i] = headers.empty() ? static_cast<uint32_t>(kFirstTagHeader + i * (kTagHeaderBytes + kPage))
                            : headers.at(i);
    if (at[i] < kFirstTagHeader || at[i] % kPage || at[i] > kMaxTagHeaderOffset)
      throw TableError("tag header offset " + std::to_string(at[i]));
    for (size_t j = 0; j < i; ++j)
      if (at[j] < at[i] + kTagHeaderBytes && at[i] < at[j] + kTagHeaderBytes)
        throw TableError("tag headers " + std::to_string(at[j]) + " and " + std::to_string(at[i]) +
                         " overlap");
    root[i] = at[i] + kTagHeaderBytes;
    // With the default layout the furthest header plus its root page sets the image's end.
    end = std::max(end, at[i] + kTagHeaderBytes + (headers.empty() ? kPage : 0u));
  }
  if (!headers.empty())
    for (size_t i = 0; i < n; ++i, end += kPage)
      root[i] = end;
  std::vector<uint8_t> img(end, 0);
  uint8_t* h = img.data();
  // The compound header at offset 0 leads to the directory, whose keys are tag names.
  rt::putLe32(h + kHdrRoot, kDirectoryRoot);
  rt::putLe16(h + kHdrKeyLen, kTagNameLen);
  h[kHdrOptions] = kOptCompoundHeader | kOptCompound | kOptCompact;
  h[kHdrSignature] = kSignature;
  // Its texts are empty, each stored as a single NUL.
  rt::putLe16(h + kHdrForStart, 1);  // empty texts: their NULs alone
  rt::putLe16(h + kHdrForLen, 1);
  rt::putLe16(h + kHdrKeyTextLen, 1);
  std::vector<IndexEntry> dir;
  for (size_t i = 0; i < n; ++i) {
    const TagSpec& s = tags[i];
    std::string name = rt::upper(s.name);
    if (name.empty() || name.size() > kTagNameLen)
      throw TableError("tag name '" + s.name + "' invalid");
    if (s.keyLen == 0 || s.keyLen > kMaxKeyLen)
      throw TableError("tag " + name + ": key length " + std::to_string(s.keyLen));
    if (s.keyExpr.size() + s.forExpr.size() > kMaxExprText)
      throw TableError("tag " + name + ": expressions longer than 510 characters");
    uint32_t off = at[i];
    uint8_t* t = img.data() + off;
    rt::putLe32(t + kHdrRoot, root[i]);
    rt::putLe16(t + kHdrKeyLen, s.keyLen);
    t[kHdrOptions] =
        static_cast<uint8_t>(kOptCompound | kOptCompact | (s.forExpr.empty() ? 0 : kOptFor));
    t[kHdrSignature] = kSignature;
    // Lengths count a terminator: key expression NAME gives 5, so the FOR text starts at pool
    // offset 5.
    uint32_t kl = static_cast<uint32_t>(s.keyExpr.size() + 1);
    rt::putLe16(t + kHdrForStart, kl);
    rt::putLe16(t + kHdrForLen, static_cast<uint32_t>(s.forExpr.size() + 1));
    rt::putLe16(t + kHdrKeyStart, 0);
    rt::putLe16(t + kHdrKeyTextLen, kl);
    std::memcpy(t + kHdrPool, s.keyExpr.data(), s.keyExpr.size());
    std::memcpy(t + kHdrPool + kl, s.forExpr.data(), s.forExpr.size());
    // An empty leaf always fits, so the result is not checked.
    encodeLeaf(kAttrRoot | kAttrLeaf, kNone, kNone, {}, s.keyLen, s.binary, img.data() + root[i]);
    // Names are padded with spaces to the directory's key length.
    dir.push_back({name + std::string(kTagNameLen - name.size(), ' '), off, 0});
  }
  // The directory leaf must be in key order, and names equal after upper-casing, such as name and
  // NAME, are rejected.
  std::sort(dir.begin(), dir.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i].key == dir[i - 1].key) throw TableError("tag " + dir[i].key + " twice");
  // The whole directory must fit one leaf page.
  if (!encodeLeaf(kAttrRoot | kAttrLeaf, kNone, kNone, dir, kTagNameLen, false,
                  img.data() + kDirectoryRoot))
    throw TableError("too many tags for one directory page");
  if (file.writeAt(0, img.data(), img.size()) != img.size() ||
      !file.truncate(static_cast<int64_t>(img.size())) || !file.flush())
    throw TableError("the index cannot be written");
}

}  // namespace px::table::dbf
