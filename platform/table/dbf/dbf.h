// The table file (.dbf): a header, 32-byte field descriptors, fixed-length records. Reads
// the types C, N, F, D, L and (read-only) I, T, Y, B, M and the hidden null-flags column;
// writes C, N, D, L. New tables carry the code page mark 0x03 (Windows-1252). Numbers are
// converted with std::to_chars/from_chars, never through the locale.
//
// Locks follow the FoxPro conventions (their bytes in dbf_format.h): with the structural-index
// flag the header/append lock is the byte 0x7FFFFFFE and record n the byte 0x7FFFFFFE - n;
// without it 0x40000000 and 0x40000000 + the record's offset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/value.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf_format.h"
#include "platform/table/dbf/expr.h"
#include "platform/table/dbf/field.h"

namespace px::table::dbf {

struct FieldSpec {
  std::string name;
  char type = 'C';
  uint8_t length = 0;
  uint8_t decimals = 0;
};

class Dbf {
 public:
  // Reads and checks the header and the field descriptors; throws TableError.
  Dbf(std::unique_ptr<rt::File> file, bool writable);
  // Writes an empty table with these fields (C, N, D, L) into an empty file; throws
  // TableError for a field it cannot write.
  static void create(rt::File& file, const std::vector<FieldSpec>& fields, bool structuralIndex);

  const std::vector<Field>& fields() const { return fields_; }
  int findField(std::string_view name) const;  // -1 when absent
  uint16_t recordLength() const { return recLen_; }
  uint16_t headerLength() const { return hdrLen_; }
  bool structuralIndex() const { return (flags_ & kFlagStructural) != 0; }
  bool writable() const { return writable_; }

  // The record count as last read; refreshCount re-reads it from the header.
  uint32_t recordCount() const { return count_; }
  uint32_t refreshCount();

  // Reads record rec (1-based) into buf; false when it lies beyond the file or cannot be
  // read (lastFailure then says why).
  bool readRecord(uint32_t rec, std::vector<uint8_t>& buf);
  // Reads n records from first into buf in one read; false on failure or beyond the file.
  bool readRecords(uint32_t first, uint32_t n, std::vector<uint8_t>& buf);
  // Writes record rec under its record lock; false on failure.
  bool writeRecord(uint32_t rec, const uint8_t* data);
  // Adds a record under the header lock (count re-read inside it); answers its number,
  // 0 on failure. The new record's own lock is taken (only tried: a table locked whole by
  // another program refuses the append) and kept until releaseRecord, so that its fields
  // are written before anyone else can lock it. With reuse, a deleted record among the last 1,024
  // found under that lock takes the data instead (the one nearest the end).
  uint32_t appendRecord(const uint8_t* data, bool reuse = false);

  // An append in steps, for the table layer, which keeps its index in step: the header
  // lock (waited for within the bound; taken again by the same opening, it is counted),
  // then the record the append takes (findSlot: its lock held as above, nothing written),
  // then its data (fillSlot: the record, then for a new one the count).
  struct Slot {
    uint32_t rec = 0;
    bool reused = false;       // a deleted record taken again
    std::vector<uint8_t> old;  // its content before (reused)
    uint32_t countBefore = 0;  // the record count before the append
  };
  bool lockHeader();
  void unlockHeader();
  bool findSlot(bool reuse, Slot& slot);
  bool fillSlot(const Slot& slot, const uint8_t* data);
  // Takes the lock of a record about to be written (waited for within the bound), kept until
  // releaseRecord; the record's writes then need no lock of their own.
  bool lockRecord(uint32_t rec);
  // Flags a record deleted, without its lock: the repair of an interrupted append, which
  // holds the header and index locks.
  bool markDeleted(uint32_t rec);
  // Writes a record's content back as it was before an interrupted update, without its lock
  // (the same repair, under the same locks).
  bool restoreRecord(uint32_t rec, const uint8_t* data);
  std::vector<uint8_t> blankRecord() const;
  bool flush();

  // The whole-table lock (a range over every possible record byte); waits for it within
  // the driver's bound when wait.
  bool lockFile(bool wait);
  void unlockFile();

  // What the last operation that answered false or 0 failed on (kind, OS error, reason);
  // a read beyond the table's end is no failure.
  const Failure& lastFailure() const { return failure_; }
  // Gives back the lock of the record that the last append holds.
  void releaseRecord();

 private:
  void setFailure(const TableError& e);
  bool holdRecord(uint32_t rec);
  bool writeRecordLocked(uint32_t rec, const uint8_t* data, bool wait);
  uint64_t headerLockByte() const;
  uint64_t recordLockByte(uint32_t rec) const;
  bool writeHeaderCount(uint32_t count);

  std::unique_ptr<rt::File> file_;
  bool writable_;
  // Held by lockFile: record writes need no lock of their own then (a lock of the same
  // bytes would fail on Windows, and its release would open a hole in the table's lock).
  bool fileLocked_ = false;
  // Records that appends with reuse of this opening found live or filled, liveLo_ to
  // liveHi_ (none when liveHi_ is 0); a deletion through this opening clears them.
  uint32_t liveLo_ = 0, liveHi_ = 0;
  uint32_t heldRec_ = 0;  // the record the last append (or lockRecord) locked, 0 when none
  int headerHeld_ = 0;    // lockHeader's count
  uint8_t version_ = 0;
  uint8_t flags_ = 0;
  uint16_t hdrLen_ = 0;
  uint16_t recLen_ = 0;
  uint32_t count_ = 0;
  std::vector<Field> fields_;
  Failure failure_;
};

}  // namespace px::table::dbf
