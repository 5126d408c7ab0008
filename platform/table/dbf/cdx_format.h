// The compound index's bytes: where each fact of the file lies, its size and its flags.
// Every offset here is a byte offset within the structure its group names; multi-byte
// integers are little-endian unless their comment says big-endian (platform/runtime/endian.h
// reads and writes both).
//
// The file is a sequence of 512-byte pages, every pointer an absolute byte offset. At 0 lies
// the compound header, whose B+tree (the tag directory) has the tag names for keys and the
// offsets of the tags' headers for record numbers; each tag header points to its own tree.
#pragma once

#include <cstdint>

namespace px::table::dbf {

// ---- the file
constexpr uint32_t kPage = 512;                   // size of every page
constexpr uint32_t kNone = 0xFFFFFFFFu;           // a sibling pointer to no page
constexpr uint32_t kCompoundHeader = 0;           // where the compound header lies
constexpr uint32_t kDirectoryRoot = 1024;         // the tag directory's root as written here
constexpr uint32_t kFirstTagHeader = 1536;        // the first tag header as written here
constexpr uint32_t kMaxIndexBytes = 0x7FFFF000u;  // the largest index: below its lock byte
// The last offset a new tag header may be placed at (its two pages and root then fit).
constexpr uint32_t kMaxTagHeaderOffset = 0x7FFF0000u;
// The index lock: one byte far beyond the data, shared by readers, exclusive for updates.
constexpr uint64_t kLockByte = 0x7FFFFFFEull;

// ---- a tag header (and the compound header, laid out alike): two pages
constexpr uint32_t kTagHeaderBytes = 2 * kPage;  // the header page and the expression pool
constexpr uint32_t kHdrRoot = 0;                 // 4: the root node's offset
constexpr uint32_t kHdrFreeList = 4;             // 4: the first free page (0 or kNone: none)
constexpr uint32_t kHdrCounter = 8;              // 4, big-endian: the change counter
constexpr uint32_t kHdrCountersEnd = 12;         // the free list and counter end here
constexpr uint32_t kHdrKeyLen = 12;              // 2: the key length (directory: 10)
constexpr uint32_t kHdrOptions = 14;             // 1: the options (kOpt...)
constexpr uint32_t kHdrSignature = 15;           // 1: kSignature
constexpr uint32_t kHdrDescending = 502;         // 2: 1 for a descending tag, else 0
constexpr uint32_t kHdrForStart = 504;           // 2: the FOR text's start in the pool
constexpr uint32_t kHdrForLen = 506;             // 2: the FOR text's length with its NUL
constexpr uint32_t kHdrKeyStart = 508;           // 2: the key text's start in the pool (0)
constexpr uint32_t kHdrKeyTextLen = 510;         // 2: the key text's length with its NUL
constexpr uint32_t kHdrPool = kPage;             // the expression pool: key text, NUL, FOR, NUL
constexpr uint32_t kPoolBytes = kPage;           // the pool's size
constexpr uint32_t kMaxExprText = 510;           // key and FOR texts together, NULs apart
constexpr uint8_t kSignature = 0x01;             // the signature byte's value
constexpr uint16_t kMaxKeyLen = 240;             // the longest key a tag may have
constexpr uint16_t kTagNameLen = 10;             // a directory key: a tag name, blank-padded

// The options byte's bits.
constexpr uint8_t kOptUnique = 0x01;          // only the first record of each key
constexpr uint8_t kOptFor = 0x08;             // the tag has a FOR clause
constexpr uint8_t kOptCompact = 0x20;         // compact leaves (always set)
constexpr uint8_t kOptCompound = 0x40;        // one of several tags (always set)
constexpr uint8_t kOptCompoundHeader = 0x80;  // set in the compound header only

// ---- a node (interior or leaf): the common prefix
constexpr uint32_t kNodeAttr = 0;     // 2: attributes (kAttr...)
constexpr uint32_t kNodeCount = 2;    // 2: the number of entries
constexpr uint32_t kNodeLeft = 4;     // 4: the left sibling (kNone: none)
constexpr uint32_t kNodeRight = 8;    // 4: the right sibling (kNone: none)
constexpr uint32_t kNodePrefix = 12;  // the prefix's size: an interior node's entries follow
constexpr uint16_t kAttrRoot = 0x01;  // the tree's root
constexpr uint16_t kAttrLeaf = 0x02;  // a leaf (exterior node)

// ---- an interior node: from kNodePrefix, entries of the key (full length), the record
// number and the child's offset, both big-endian: the last entry of the child's subtree.
constexpr uint32_t kInteriorRoom = 500;  // bytes for the entries
constexpr uint32_t kInteriorTail = 8;    // bytes of an entry after its key
constexpr uint32_t kInteriorRecord = 0;  // 4, big-endian, after the key: the record
constexpr uint32_t kInteriorChild = 4;   // 4, big-endian, after the key: the child

// ---- a leaf: after the prefix, the masks and widths of its entries' bit fields; entries of
// kLeafEntryBytes bytes (a little-endian integer: record number, duplicate count, trailing
// count from the lowest bits up) grow forward from kLeafEntries, keys' new bytes backward
// from the page's end.
constexpr uint32_t kLeafFree = 12;                    // 2: the free bytes between entries and keys
constexpr uint32_t kLeafRecMask = 14;                 // 4: the record number's mask
constexpr uint32_t kLeafDupMask = 18;                 // 1: the duplicate count's mask
constexpr uint32_t kLeafTrlMask = 19;                 // 1: the trailing count's mask
constexpr uint32_t kLeafRecBits = 20;                 // 1: the record number's bits
constexpr uint32_t kLeafDupBits = 21;                 // 1: the duplicate count's bits
constexpr uint32_t kLeafTrlBits = 22;                 // 1: the trailing count's bits
constexpr uint32_t kLeafEntryBytes = 23;              // 1: bytes per entry
constexpr uint32_t kLeafEntries = 24;                 // the entries' start
constexpr uint32_t kLeafRoom = kPage - kLeafEntries;  // bytes for entries and keys
constexpr uint32_t kLeafMaxEntryBytes = 8;            // the widest entry read (64 bits)

// ---- a free page: zeros but for the next free page's offset at its start
constexpr uint32_t kFreeNext = 0;  // 4: the next free page (0: none)

// ---- the update-in-progress mark: bytes of the compound header that other xBase programs
// leave zero, written under the index lock before anything else of an update; the header
// write that ends the update clears them.
constexpr uint32_t kMarkOffset = 320;  // where the mark lies in the compound header
constexpr uint32_t kMarkLength = 20;   // its fields; the record's image follows them
constexpr uint32_t kImageMax = 150;    // the longest record content kept with the mark
constexpr uint32_t kMarkMagic = 0;     // 4: "PXUP"
constexpr uint32_t kMarkKind = 4;      // 1: the update's kind (UpdateKind)
constexpr uint32_t kMarkHasImage = 5;  // 1: 1 when the record's content follows the fields
constexpr uint32_t kMarkImageLen = 6;  // 2: the content's length
constexpr uint32_t kMarkRecord = 8;    // 4: the record updated
constexpr uint32_t kMarkCount = 12;    // 4: the table's record count before the update
constexpr uint32_t kMarkSum = 16;      // 4: the checksum of bytes 4-15 and the content
constexpr char kMarkText[4] = {'P', 'X', 'U', 'P'};  // the magic's bytes

}  // namespace px::table::dbf
