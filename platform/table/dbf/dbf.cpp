/*
 * Reads and writes an xBase table file. The constructor checks the header and field descriptors
 * against the file's size, and create writes a new, empty table. The other methods read records
 * and write them under byte-range locks. An append takes the header lock, which is counted so that
 * nested holds share it; findSlot then picks a deleted record near the end to reuse, or the next
 * number, and holds its record lock; fillSlot writes the record before the count. Methods clear
 * failure_ on entry and set it through setFailure when they fail, returning false or 0. heldRec_
 * is the one record lock held. fileLocked_ marks a whole-table lock, which makes record locks
 * unnecessary. liveLo_..liveHi_ is a range already found live, which reuse scans skip.
 */
#include "platform/table/dbf/dbf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/runtime/datetime.h"
#include "platform/runtime/endian.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_format.h"

namespace px::table::dbf {
namespace {

constexpr uint32_t kReuseWindow = 1024;  // records an append with reuse looks back over
constexpr size_t kTableFront = 4096;     // read at the opening: the header and descriptors

// strchr also matches the string's terminating NUL, which is why a zero type is rejected
// separately.
bool knownType(char t) {
  return std::strchr("CNFDLMIYBTGPVQW0", t) != nullptr && t != 0;
}

// Stores the year modulo 100, then the month and the day, in the three bytes from kDbfDate.
void stampDate(uint8_t* h) {
  rt::Date d = rt::today();
  int y = 0, m = 0, day = 0;
  d.toYmd(y, m, day);
  h[kDbfDate] = uint8_t(y % 100);
  h[kDbfDate + 1] = uint8_t(m);
  h[kDbfDate + 2] = uint8_t(day);
}

}  // namespace

Dbf::Dbf(std::unique_ptr<rt::File> file, bool writable)
    : file_(std::move(file)), writable_(writable) {
  if (!file_) throw TableError("table file not open", FailureKind::Io);
  // The header and, as a rule, the field descriptors in one read; a read that ends short
  // gives the size too. The header before the size: an append writes its record before it
  // counts it, so a size read after the count always holds the counted records, whatever
  // another process appends meanwhile.
  std::vector<uint8_t> front(kTableFront);
  // Clearing the OS error first tells a short read apart: a nonzero error means the read failed,
  // zero means the file simply ended.
  rt::setLastOsError(0);
  size_t got = file_->readAt(0, front.data(), front.size());
  if (got < front.size() && rt::lastOsError() != 0) throw ioError("table header cannot be read");
  const uint8_t* h = front.data();
  // A short read already gives the file's size, so no separate size call is needed.
  int64_t size = got < front.size() ? static_cast<int64_t>(got) : file_->size();
  if (size < 0) throw ioError("table size cannot be read");
  if (size < kHeaderFixed + 1 || got < kHeaderFixed) throw TableError("table file too short");
  version_ = h[kDbfVersion];
  count_ = rt::getLe32(h + kDbfCount);
  hdrLen_ = rt::getLe16(h + kDbfHeaderLen);
  recLen_ = rt::getLe16(h + kDbfRecordLen);
  flags_ = h[kDbfFlags];
  // Bounding hdrLen_ by the file's size also bounds the descriptor buffer allocated next.
  if (hdrLen_ < kHeaderFixed + 1 || hdrLen_ > size)
    throw TableError("table header length " + std::to_string(hdrLen_) + " outside the file");
  std::vector<uint8_t> desc(hdrLen_ - kHeaderFixed);
  // The front buffer is reused when it covered the whole header; otherwise the descriptors are
  // read separately.
  if (got >= hdrLen_)
    std::memcpy(desc.data(), front.data() + kHeaderFixed, desc.size());
  else if (file_->readAt(kHeaderFixed, desc.data(), desc.size()) != desc.size())
    throw ioError("table header cannot be read");
  // Byte 0 of a record is the deletion flag, so fields start at 1. Fields of 10 and 8 bytes get
  // offsets 1 and 11, and the record length must then be 19.
  uint32_t offset = 1;
  size_t pos = 0;
  for (;;) {
    if (pos >= desc.size()) throw TableError("field descriptors without terminator");
    if (desc[pos] == kHeaderEnd || desc[pos] == kHeaderEndAlt) break;
    if (pos + kDescriptorBytes > desc.size())
      throw TableError("field descriptor cut by the header length");
    const uint8_t* d = &desc[pos];
    Field f;
    size_t n = 0;
    // A name ends at its first NUL or after kDescNameBytes bytes.
    while (n < kDescNameBytes && d[kDescName + n] != 0)
      ++n;
    f.name = rt::upper(std::string(reinterpret_cast<const char*>(d + kDescName), n));
    f.type = static_cast<char>(d[kDescType]);
    f.offset = offset;
    f.length = d[kDescLength];
    f.decimals = d[kDescDecimals];
    f.flags = d[kDescFlags];
    if (!knownType(f.type))
      throw TableError("field " + f.name + ": unknown type 0x" +
                       std::to_string(static_cast<unsigned>(d[kDescType])));
    if (f.length == 0) throw TableError("field " + f.name + ": zero length");
    offset += f.length;
    fields_.push_back(std::move(f));
    pos += kDescriptorBytes;
  }
  if (fields_.empty()) throw TableError("table without fields");
  if (offset != recLen_)
    throw TableError("record length " + std::to_string(recLen_) + " differs from the fields' " +
                     std::to_string(offset));
  // room is the number of whole records that fit after the header; a partial record at the end is
  // ignored.
  uint64_t room = (static_cast<uint64_t>(size) - hdrLen_) / recLen_;
  if (count_ > room)
    throw TableError("header counts " + std::to_string(count_) + " records, the file holds " +
                     std::to_string(room));
  // One record more than counted is an append cut short before its count was written;
  // more is a count that lost records (a lock register would look emptier than it is), or
  // appends of others between the two reads: looked at again under the header lock.
  if (uint64_t(count_) + 1 < room) {
    if (!lockBounded(*file_, headerLockByte(), 1, true))
      throw busyError("the header lock cannot be had");
    uint8_t b[4];
    size = file_->size();
    const bool read = file_->readAt(kDbfCount, b, 4) == 4 && size >= 0;
    // The lock is released before any throw, so a failure never keeps it.
    file_->unlock(headerLockByte(), 1);
    if (!read) throw ioError("table header cannot be read");
    count_ = rt::getLe32(b);
    room = (static_cast<uint64_t>(size) - hdrLen_) / recLen_;
    if (count_ > room || uint64_t(count_) + 1 < room)
      throw TableError("header counts " + std::to_string(count_) + " records, the file holds " +
                       std::to_string(room));
  }
}

void Dbf::create(rt::File& file, const std::vector<FieldSpec>& fields, bool structuralIndex) {
  if (fields.empty() || fields.size() > 255) throw TableError("a table needs 1 to 255 fields");
  // The header is the fixed part, one descriptor per field, and the terminator byte; rec starts at
  // 1 for the deletion flag.
  uint32_t hdr = kHeaderFixed + kDescriptorBytes * static_cast<uint32_t>(fields.size()) + 1;
  uint32_t rec = 1;
  std::vector<uint8_t> h(hdr, 0);
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    std::string name = rt::upper(f.name);
    if (name.empty() || name.size() >= kDescNameBytes)
      throw TableError("bad field name '" + f.name + "'");
    uint8_t len = f.length, dec = f.decimals;
    switch (f.type) {
      case 'C':
        if (len == 0) throw TableError("field " + name + ": zero width");
        dec = 0;
        break;
      case 'N':
        // A numeric field needs room for the decimals, the point and a digit: width 5 with 3
        // decimals passes, width 4 with 3 does not.
        if (len == 0 || len > 20 || (dec > 0 && dec + 2 > len))
          throw TableError("field " + name + ": bad width or decimals");
        break;
      case 'D':
        // Date and logical fields get their fixed widths whatever the spec asked for.
        len = 8, dec = 0;
        break;
      case 'L':
        len = 1, dec = 0;
        break;
      default:
        throw TableError("field " + name + ": type " + std::string(1, f.type) + " not writable");
    }
    uint8_t* d = &h[kHeaderFixed + kDescriptorBytes * i];
    std::memcpy(d + kDescName, name.data(), name.size());
    d[kDescType] = static_cast<uint8_t>(f.type);
    rt::putLe32(d + kDescOffset, rec);
    d[kDescLength] = len;
    d[kDescDecimals] = dec;
    rec += len;
  }
  // The record length is stored in 16 bits.
  if (rec > 65535) throw TableError("record too long");
  h[kDbfVersion] = kVersionPlain;
  stampDate(h.data());
  rt::putLe16(&h[kDbfHeaderLen], hdr);
  rt::putLe16(&h[kDbfRecordLen], rec);
  h[kDbfFlags] = structuralIndex ? kFlagStructural : 0;
  h[kDbfCodePage] = kCodePage1252;
  // The file ends right after the header: the terminator, then the end-of-file byte, and no
  // records.
  h[hdr - 1] = kHeaderEnd;
  h.push_back(kFileEnd);
  if (file.writeAt(0, h.data(), h.size()) != h.size() || !file.flush())
    throw TableError("cannot write the table header");
}

// The name is trimmed and upper-cased, so " name " finds NAME; returns -1 when no field matches.
int Dbf::findField(std::string_view name) const {
  std::string u = rt::upper(rt::trimBlanks(name));
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == u) return static_cast<int>(i);
  return -1;
}

void Dbf::setFailure(const TableError& e) {
  failure_ = e.failure();
}

// When the count or the size cannot be read, the failure is kept and the previous count returned.
uint32_t Dbf::refreshCount() {
  uint8_t b[4];
  if (file_->readAt(kDbfCount, b, 4) != 4) {
    setFailure(ioError("the record count cannot be read"));
    return count_;
  }
  uint32_t c = rt::getLe32(b);
  int64_t size = file_->size();
  if (size < 0) {
    setFailure(ioError("the table's size cannot be read"));
    return count_;
  }
  uint64_t room = size > hdrLen_ ? (static_cast<uint64_t>(size) - hdrLen_) / recLen_ : 0;
  count_ = static_cast<uint32_t>(std::min<uint64_t>(c, room));
  return count_;
}

// buf is resized even when the call returns false. Record 0, or a read past the table's end with
// no OS error, returns false with failure_ left clear; only a real read error sets a failure.
bool Dbf::readRecord(uint32_t rec, std::vector<uint8_t>& buf) {
  buf.resize(recLen_);
  failure_ = {};
  if (rec == 0) return false;
  int64_t off = int64_t(hdrLen_) + int64_t(rec - 1) * recLen_;
  rt::setLastOsError(0);
  if (file_->readAt(off, buf.data(), recLen_) == recLen_) return true;
  // Beyond the table's end, or a read that failed (the failure is kept).
  int os = rt::lastOsError();
  int64_t size = file_->size();
  if (os == 0 && size >= 0 && off + recLen_ > size) return false;
  // The size call may have overwritten the read's OS error, so it is restored before the failure
  // is built.
  if (os != 0) rt::setLastOsError(os);
  setFailure(ioError("record " + std::to_string(rec) + " cannot be read"));
  return false;
}

// The range is read in one call; a short read with no OS error is reported as lying beyond the
// file.
bool Dbf::readRecords(uint32_t first, uint32_t n, std::vector<uint8_t>& buf) {
  failure_ = {};
  buf.resize(size_t(n) * recLen_);
  if (first == 0) return false;
  const int64_t off = int64_t(hdrLen_) + int64_t(first - 1) * recLen_;
  rt::setLastOsError(0);
  if (file_->readAt(off, buf.data(), buf.size()) == buf.size()) return true;
  setFailure(rt::lastOsError() != 0
                 ? ioError("records " + std::to_string(first) + " to " +
                           std::to_string(first + n - 1) + " cannot be read")
                 : TableError("records " + std::to_string(first) + " to " +
                              std::to_string(first + n - 1) + " lie beyond the file"));
  return false;
}

bool Dbf::restoreRecord(uint32_t rec, const uint8_t* data) {
  failure_ = {};
  const int64_t off = int64_t(hdrLen_) + int64_t(rec - 1) * recLen_;
  // The record is written back without taking its record lock.
  if (!writable_ || rec == 0 || file_->writeAt(off, data, recLen_) != recLen_) {
    setFailure(ioError("record " + std::to_string(rec) + " cannot be written back"));
    return false;
  }
  // Restoring deleted content inside the live range drops the range, so the next reuse scan looks
  // there again.
  if (data[0] == '*' && rec >= liveLo_ && rec <= liveHi_) liveHi_ = 0;
  return true;
}

uint64_t Dbf::headerLockByte() const {
  return tableHeaderLock(structuralIndex());
}
uint64_t Dbf::recordLockByte(uint32_t rec) const {
  return tableRecordLock(structuralIndex(), hdrLen_, recLen_, rec);
}

bool Dbf::writeRecord(uint32_t rec, const uint8_t* data) {
  return writeRecordLocked(rec, data, true);
}

bool Dbf::writeRecordLocked(uint32_t rec, const uint8_t* data, bool wait) {
  failure_ = {};
  if (!writable_ || rec == 0) {
    setFailure(
        TableError("record " + std::to_string(rec) + " cannot be written: the table is read-only",
                   FailureKind::ReadOnly));
    return false;
  }
  uint64_t lb = recordLockByte(rec);
  // The lock is taken just for this write, and only when neither the whole table nor this record
  // is already held.
  const bool lockIt = !fileLocked_ && rec != heldRec_;
  if (lockIt) {
    // With wait the attempt is bounded; otherwise the lock is tried once and not waited for.
    bool had = wait ? lockBounded(*file_, lb, 1, true) : file_->lock(lb, 1, true, false);
    if (!had) {
      setFailure(busyError("the lock of record " + std::to_string(rec) + " cannot be had"));
      return false;
    }
  }
  int64_t off = int64_t(hdrLen_) + int64_t(rec - 1) * recLen_;
  bool ok = file_->writeAt(off, data, recLen_) == recLen_;
  if (!ok) setFailure(ioError("record " + std::to_string(rec) + " cannot be written"));
  if (lockIt) file_->unlock(lb, 1);
  if (ok && data[0] == '*' && rec >= liveLo_ && rec <= liveHi_) liveHi_ = 0;  // a hole to reuse
  return ok;
}

bool Dbf::writeHeaderCount(uint32_t count) {
  // The date of the last update and the count, in one write (the version byte stays).
  uint8_t h[kDbfCount + 4] = {version_};
  stampDate(h);
  rt::putLe32(h + kDbfCount, count);
  return file_->writeAt(kDbfDate, h + kDbfDate, sizeof h - kDbfDate) == sizeof h - kDbfDate;
}

// headerHeld_ counts nested holds: only the first one takes the lock byte, and only the last
// unlockHeader releases it.
bool Dbf::lockHeader() {
  failure_ = {};
  if (headerHeld_ > 0) {
    ++headerHeld_;
    return true;
  }
  if (!lockBounded(*file_, headerLockByte(), 1, true)) {
    setFailure(busyError("the header lock cannot be had"));
    return false;
  }
  headerHeld_ = 1;
  return true;
}

void Dbf::unlockHeader() {
  if (headerHeld_ > 0 && --headerHeld_ == 0) file_->unlock(headerLockByte(), 1);
}

bool Dbf::findSlot(bool reuse, Slot& slot) {
  failure_ = {};
  slot = {};
  if (!writable_) {
    setFailure(TableError("no record can be added: the table is read-only", FailureKind::ReadOnly));
    return false;
  }
  if (headerHeld_ == 0) {
    setFailure(TableError("record added without the header lock", FailureKind::Invalid));
    return false;
  }
  // While the header lock is held a record's lock is only tried (a record held elsewhere
  // is not reused), so that two writers never wait for each other's locks.
  releaseRecord();
  uint8_t b[4];
  if (file_->readAt(kDbfCount, b, 4) != 4) {
    setFailure(ioError("the record count cannot be read"));
    return false;
  }
  slot.countBefore = rt::getLe32(b);
  if (reuse) {
    // The deleted record nearest the end, among the last kReuseWindow records: an append
    // costs the same however large the table is, and the table does not grow as long as
    // fewer records than the window are live (the window then always holds a deleted one).
    // The records this opening has found live (or filled) are not read again: a deletion
    // there by another process is merely not reused by this opening.
    const int64_t size = file_->size();
    if (size < 0) {
      setFailure(ioError("the table's size cannot be read"));
      return false;
    }
    const uint64_t room = size > hdrLen_ ? (static_cast<uint64_t>(size) - hdrLen_) / recLen_ : 0;
    // The count is capped at the records the file actually holds.
    count_ = static_cast<uint32_t>(std::min<uint64_t>(slot.countBefore, room));
    std::vector<uint8_t> chunk;
    // per is the number of records in a chunk of about 8 KiB, at least one: 81 for 100-byte
    // records.
    const uint32_t per = std::max<uint32_t>(1, 8192 / recLen_);
    // With 3000 records, records 3000 down to 1977 are scanned; with 1024 or fewer, all of them
    // are.
    const uint32_t stop = count_ > kReuseWindow ? count_ - kReuseWindow : 0;
    for (uint32_t last = count_; last > stop && slot.rec == 0;) {
      if (liveHi_ != 0 && last <= liveHi_ && last >= liveLo_) {
        last = liveLo_ - 1;
        continue;
      }
      uint32_t first = last - std::min(per, last - stop) + 1;
      // The chunk is trimmed to start just above the live range.
      if (liveHi_ != 0 && liveHi_ < last && liveHi_ >= first) first = liveHi_ + 1;
      uint32_t n = last - first + 1;
      chunk.resize(size_t(n) * recLen_);
      int64_t off = int64_t(hdrLen_) + int64_t(first - 1) * recLen_;
      if (file_->readAt(off, chunk.data(), chunk.size()) != chunk.size()) {
        setFailure(ioError("records " + std::to_string(first) + " to " + std::to_string(last) +
                           " cannot be read"));
        return false;
      }
      // Each chunk is scanned from its end backwards, and the first deleted record found ends that
      // chunk's scan whether or not its lock was had.
      for (uint32_t i = n; i-- > 0;) {
        if (chunk[size_t(i) * recLen_] != '*') continue;
        if (holdRecord(first + i)) {
          slot.rec = first + i;
          slot.reused = true;
          const auto at = chunk.begin() + static_cast<ptrdiff_t>(size_t(i) * recLen_);
          slot.old.assign(at, at + recLen_);
        }
        break;  // a deleted record held elsewhere: appended at the end instead
      }
      // A holdRecord that failed has set failure_; it is cleared because the scan goes on.
      failure_ = {};
      last = first - 1;
    }
    // From the end down to the record taken, or to the window's start, all is live now.
    liveLo_ = slot.rec != 0 ? slot.rec : stop + 1;
    liveHi_ = count_;
    if (slot.rec != 0) return true;
  }
  const uint32_t n = slot.countBefore + 1;
  const int64_t off = int64_t(hdrLen_) + int64_t(n - 1) * recLen_;
  // n wraps to 0 when the count is at its maximum. The offset bound keeps the file below 2 GiB.
  if (n == 0 || off + recLen_ >= 0x7FFFFFFF) {
    setFailure(TableError("the table is full (2 GiB)", FailureKind::Io));
    return false;
  }
  // The table locked whole by another program: nothing is written.
  if (!holdRecord(n)) return false;
  slot.rec = n;
  return true;
}

bool Dbf::fillSlot(const Slot& slot, const uint8_t* data) {
  failure_ = {};
  // A reused slot's record lock is already held from findSlot, so writeRecordLocked takes no new
  // lock.
  if (slot.reused) return writeRecordLocked(slot.rec, data, false);
  const int64_t off = int64_t(hdrLen_) + int64_t(slot.rec - 1) * recLen_;
  std::vector<uint8_t> r(data, data + recLen_);
  r.push_back(kFileEnd);
  // The record first, then the count: a failure leaves the table as it was.
  if (file_->writeAt(off, r.data(), r.size()) != r.size()) {
    setFailure(ioError("record " + std::to_string(slot.rec) + " cannot be added"));
    return false;
  }
  // The new count is the slot's number, countBefore + 1.
  if (!writeHeaderCount(slot.rec)) {
    setFailure(ioError("the record count cannot be written"));
    return false;
  }
  count_ = slot.rec;
  // An append right after the live range extends the range.
  if (liveHi_ != 0 && liveHi_ + 1 == slot.rec) liveHi_ = slot.rec;
  return true;
}

// Returns the new record's number, or 0 on failure. On success the record's lock stays held; on
// failure it is released.
uint32_t Dbf::appendRecord(const uint8_t* data, bool reuse) {
  releaseRecord();
  if (!lockHeader()) return 0;
  Slot slot;
  bool ok = findSlot(reuse, slot) && fillSlot(slot, data);
  if (!ok) releaseRecord();
  // failure_ is saved before unlockHeader and restored after it, so the caller sees the append's
  // own failure.
  Failure f = failure_;
  unlockHeader();
  failure_ = f;
  return ok ? slot.rec : 0;
}

// Only one record lock is held at a time: locking a new record releases the previous one.
bool Dbf::lockRecord(uint32_t rec) {
  failure_ = {};
  if (fileLocked_ || rec == heldRec_) return true;
  releaseRecord();
  if (!lockBounded(*file_, recordLockByte(rec), 1, true)) {
    setFailure(busyError("the lock of record " + std::to_string(rec) + " cannot be had"));
    return false;
  }
  heldRec_ = rec;
  return true;
}

// Only the flag byte is written, without a lock and without changing the live range.
bool Dbf::markDeleted(uint32_t rec) {
  failure_ = {};
  const uint8_t star = '*';
  const int64_t off = int64_t(hdrLen_) + int64_t(rec - 1) * recLen_;
  if (!writable_ || rec == 0 || file_->writeAt(off, &star, 1) != 1) {
    setFailure(ioError("record " + std::to_string(rec) + " cannot be flagged deleted"));
    return false;
  }
  return true;
}

// A record of blanks, flag included, so it reads as live.
std::vector<uint8_t> Dbf::blankRecord() const {
  return std::vector<uint8_t>(recLen_, ' ');
}

// The lock is tried once, not waited for; on failure no record is held.
bool Dbf::holdRecord(uint32_t rec) {
  releaseRecord();
  if (fileLocked_) return true;  // the whole table is this opening's already
  if (!file_->lock(recordLockByte(rec), 1, true, false)) {
    setFailure(busyError("record " + std::to_string(rec) +
                         " is locked by another program (or the table is, whole)"));
    return false;
  }
  heldRec_ = rec;
  return true;
}

void Dbf::releaseRecord() {
  if (heldRec_ == 0) return;
  if (!fileLocked_) file_->unlock(recordLockByte(heldRec_), 1);
  heldRec_ = 0;
}

// Returns true at once if this opening already holds the whole-table lock.
bool Dbf::lockFile(bool wait) {
  const LockRange whole = tableWholeLock(structuralIndex());
  if (fileLocked_) return true;
  fileLocked_ = wait ? lockBounded(*file_, whole.start, whole.length, true)
                     : file_->lock(whole.start, whole.length, true, false);
  if (!fileLocked_) setFailure(busyError("the table's lock cannot be had"));
  return fileLocked_;
}

bool Dbf::flush() {
  if (file_->flush()) return true;
  setFailure(ioError("the table cannot be flushed"));
  return false;
}

// Record locks taken before the whole-table lock are released separately, through releaseRecord.
void Dbf::unlockFile() {
  const LockRange whole = tableWholeLock(structuralIndex());
  if (!fileLocked_) return;
  file_->unlock(whole.start, whole.length);
  fileLocked_ = false;
}

}  // namespace px::table::dbf
