// The table file's bytes: where each fact of the header and of a field descriptor lies,
// the marks the driver writes, and the lock bytes other programs take on the same file.
// Multi-byte integers are little-endian (platform/runtime/endian.h).
//
// The file: a header of kHeaderFixed bytes, one descriptor of kDescriptorBytes per field, a
// terminator, then the records (each a deletion flag and the fields' bytes) from the header
// length on, and an end-of-file byte after the last.
#pragma once

#include <cstdint>

namespace px::table::dbf {

// ---- the header
constexpr uint32_t kDbfVersion = 0;        // 1: the version byte
constexpr uint32_t kDbfDate = 1;           // 3: the last update: year % 100, month, day
constexpr uint32_t kDbfCount = 4;          // 4: the number of records, deleted ones too
constexpr uint32_t kDbfHeaderLen = 8;      // 2: the header's length: the first record's offset
constexpr uint32_t kDbfRecordLen = 10;     // 2: a record's length, its deletion flag included
constexpr uint32_t kDbfFlags = 28;         // 1: the table flags (kFlagStructural)
constexpr uint32_t kDbfCodePage = 29;      // 1: the code page mark
constexpr uint32_t kHeaderFixed = 32;      // the header before the descriptors
constexpr uint32_t kDescriptorBytes = 32;  // one field descriptor

constexpr uint8_t kVersionPlain = 0x03;    // the version written: a table without memo
constexpr uint8_t kCodePage1252 = 0x03;    // the code page mark of Windows-1252
constexpr uint8_t kFlagStructural = 0x01;  // the table has a structural compound index
constexpr uint8_t kHeaderEnd = 0x0D;       // the descriptors' terminator
constexpr uint8_t kHeaderEndAlt = 0x0A;    // a terminator some writers left instead
constexpr uint8_t kFileEnd = 0x1A;         // the byte after the last record

// ---- a field descriptor
constexpr uint32_t kDescName = 0;        // 11: the name, NUL-padded
constexpr uint32_t kDescNameBytes = 11;  // its room: 10 characters and a NUL
constexpr uint32_t kDescType = 11;       // 1: the type letter
constexpr uint32_t kDescOffset = 12;     // 4: the field's offset in the record
constexpr uint32_t kDescLength = 16;     // 1: the field's length in bytes
constexpr uint32_t kDescDecimals = 17;   // 1: its decimals
constexpr uint32_t kDescFlags = 18;      // 1: system, nullable, binary column flags

// ---- the locks. With the structural-index flag the header (append) lock is the top
// byte and record n's lock the byte n below it; without it the low byte and, for record n,
// the low byte plus the record's offset. The whole-table lock covers every record's byte.
constexpr uint64_t kTopByte = 0x7FFFFFFEull;  // the header lock, structural tables
constexpr uint64_t kLowByte = 0x40000000ull;  // the header lock, other tables

struct LockRange {
  uint64_t start = 0;
  uint64_t length = 0;
};
constexpr uint64_t tableHeaderLock(bool structural) {
  return structural ? kTopByte : kLowByte;
}
constexpr uint64_t tableRecordLock(bool structural, uint32_t headerLen, uint32_t recordLen,
                                   uint32_t rec) {
  return structural ? kTopByte - rec : kLowByte + headerLen + uint64_t(rec - 1) * recordLen;
}
// Structural: from the low byte to just below the header lock; other tables: every byte
// above their header lock up to the top one.
constexpr LockRange tableWholeLock(bool structural) {
  return structural ? LockRange{kLowByte, kTopByte - kLowByte}
                    : LockRange{kLowByte + 1, kTopByte - kLowByte - 1};
}

}  // namespace px::table::dbf
