// The compound index (.cdx): 512-byte pages, a tag directory at offset 0 and one B+tree
// per tag, leaves compressed (duplicate and trailing counts), interior entries big-endian.
// Pages are read through a bounded cache; the index lock and the change counter (their
// places in cdx_format.h) make the cache follow the updates of other processes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/table/dbf/cdx_format.h"
#include "platform/table/table.h"

namespace px::table::dbf {

// A failure of the driver, thrown inside it: the exception form of a table::Failure. The
// description says what failed and where (the file, the page or record), the kind whether
// the file is damaged, missing, unreadable, held or read-only, and the OS error. A table's
// operations catch it and keep it as the table's failure; an opening lets it out.
class TableError : public std::runtime_error {
 public:
  explicit TableError(const std::string& what, FailureKind kind = FailureKind::Damaged,
                      int osCode = 0)
      : std::runtime_error(what), kind_(kind), osCode_(osCode) {}
  FailureKind kind() const { return kind_; }
  int osCode() const { return osCode_; }
  Failure failure() const { return {kind_, osCode_, what()}; }
  // The same failure with a prefix to its description (the file it happened in).
  TableError within(const std::string& prefix) const {
    return TableError(prefix + what(), kind_, osCode_);
  }

 private:
  FailureKind kind_;
  int osCode_;
};
// An update of the index that a process began and did not end (it died, or a write failed):
// the index may be half changed and must be rebuilt from the table before it is read. What
// the update was: an append of record rec (the table held count records before it), or a
// change of the keys of record rec, or a rebuild of the whole index.
enum class UpdateKind : uint8_t { None = 0, Append = 1, Change = 2, Rebuild = 3 };
struct PendingUpdate {
  UpdateKind kind = UpdateKind::None;
  uint32_t rec = 0;
  uint32_t count = 0;
  std::vector<uint8_t> before;  // the record's content before the update (empty: not kept)
  explicit operator bool() const { return kind != UpdateKind::None; }
};
// Thrown by the brackets when the index carries the mark of an interrupted update.
class InterruptedUpdate : public TableError {
 public:
  explicit InterruptedUpdate(PendingUpdate p)
      : TableError("an update of the index was interrupted and not ended"), pending_(p) {}
  const PendingUpdate& pending() const { return pending_; }

 private:
  PendingUpdate pending_;
};

// A read, write or flush that failed: the operating system's error of the runtime.
TableError ioError(const std::string& what);
// A lock not had within its bound.
TableError busyError(const std::string& what);

// How long the driver waits for a lock of a table or index before it gives up: 10 seconds
// (tests shorten it).
int lockWaitMilliseconds();
void setLockWaitMilliseconds(int ms);
// Tries the lock (exclusive or shared) without waiting, and again every few milliseconds
// while another holder is in the way, for at most lockWaitMilliseconds(); true when had.
// A failure that is not a conflict with another holder ends the wait at once.
bool lockBounded(rt::File& f, uint64_t offset, uint64_t length, bool exclusive);

// The bytes of the compound header read at each bracket: counters and mark in one read.
constexpr uint32_t kHeadBytes = kMarkOffset + kMarkLength + kImageMax;
// At most this many bytes are cached per open index: pages (with their bookkeeping) and
// decoded nodes, whatever the size of the index.
constexpr size_t kPageCacheBytes = 176 * 1024;
constexpr size_t kDecodedBytes = 64 * 1024;
constexpr size_t kCacheBytes = kPageCacheBytes + kDecodedBytes + 16 * 1024;
// Read at the opening in one read: the front of the index (header, directory, tag headers),
// kept as it is until the next change of the index.
constexpr uint32_t kFrontBytes = 16 * 1024;

struct TagInfo {
  std::string name;  // upper case
  uint32_t header = 0;
  uint32_t root = 0;
  uint16_t keyLen = 0;
  uint8_t options = 0;
  bool descending = false;
  bool binary = false;  // fill byte 0x00 instead of blanks
  std::string keyExpr;
  std::string forExpr;
};

struct TagSpec {
  std::string name;
  std::string keyExpr;
  std::string forExpr;
  uint16_t keyLen = 0;
  bool binary = false;
};

struct IndexEntry {
  std::string key;
  uint32_t rec = 0;
  uint32_t child = 0;
};

class Cdx {
 public:
  // Opens an index and reads its header and tag directory; throws TableError.
  Cdx(std::unique_ptr<rt::File> file, bool writable);
  // Writes a new index with empty tags into an empty file; throws TableError. With
  // headers, tag i's header lies at headers[i] (a rebuild keeps them where they were).
  static void create(rt::File& file, const std::vector<TagSpec>& tags,
                     const std::vector<uint32_t>& headers = {});

  const std::vector<TagInfo>& tags() const { return tags_; }
  int findTag(std::string_view name) const;  // -1 when absent

  // Brackets around reads (shared lock) and updates (exclusive lock). Inside a bracket
  // the cache is valid; an update bracket writes the change counter when it ends. A bracket
  // that finds the mark of an interrupted update throws InterruptedUpdate, with no lock held,
  // unless it is the write bracket of a repair (repairing), which then sees pending().
  void beginRead();
  void beginWrite(bool repairing = false);
  void end();
  // Ends a bracket after a failure: the cache is dropped and reloaded at the next one. The
  // mark of an update begun in it stays, so that the next bracket repairs the index.
  void abandon();
  // Inside a write bracket, before its first write: marks the update as begun, with the
  // record's content before it when given and not longer than kImageMax.
  void markUpdate(UpdateKind kind, uint32_t rec, uint32_t count,
                  const std::vector<uint8_t>* before = nullptr);
  // The mark found by the last bracket or opening (none when the index is whole).
  const PendingUpdate& pending() const { return pending_; }
  // Sets the fill byte of a tag's keys (0x00 for binary keys, blanks for character keys).
  void setBinary(int tag, bool binary) { tags_.at(tag).binary = binary; }

  // Navigation inside a bracket. `after` answers the first entry greater than
  // (key, rec) (rec 0 with a short key: the first entry the key prefixes or follows);
  // `before` the last entry less than (key, rec).
  bool first(int tag, IndexEntry& out);
  bool last(int tag, IndexEntry& out);
  bool atOrAfter(int tag, const std::string& key, uint32_t rec, IndexEntry& out);
  bool after(int tag, const std::string& key, uint32_t rec, IndexEntry& out);
  bool before(int tag, const std::string& key, uint32_t rec, IndexEntry& out);

  // Updates inside a write bracket.
  void insert(int tag, const std::string& key, uint32_t rec);
  bool remove(int tag, const std::string& key, uint32_t rec);

  // Every entry of a tag in order (tools and checks): f(entry) false stops.
  template <typename F>
  void forEach(int tag, F f) {
    IndexEntry e;
    if (!first(tag, e)) return;
    do {
      if (!f(e)) return;
    } while (after(tag, e.key, e.rec, e));
  }

  // Inside a write bracket: replaces the whole index by image, a new index of the same tags
  // whose tag headers lie where this one's do (the repair's rebuild). Written in place, so
  // that other openers keep reading this file, with the change counter moved on, so that
  // they drop their caches at their next bracket. Throws TableError.
  void overwrite(std::vector<uint8_t> image);

  // Inside a bracket: len bytes of the header (two pages) at off, from its byte from.
  void headerBytes(uint32_t off, uint8_t* out, uint32_t from, uint32_t len);

  size_t cacheBytes() const { return cache_.size() * (kPage + 64) + decodedBytes_ + front_.size(); }
  uint32_t counter() const { return counter_; }
  bool flush() { return file_->flush(); }

 private:
  struct Node {
    uint32_t off = 0;
    uint16_t attr = 0;
    uint32_t left = kNone, right = kNone;
    std::vector<IndexEntry> e;
    bool leaf() const { return (attr & kAttrLeaf) != 0; }
  };
  struct Path {
    Node node;
    size_t idx;
  };

  void load();  // the header, the size and the tag directory
  // Reads the compound header's first kHeadBytes (counters and mark) into head_.
  void readHead();
  const uint8_t* page(uint32_t off);
  void writePage(uint32_t off, const uint8_t* data);
  void readHeaderWord();
  // Ends the outer bracket: the header written after an update (whole: the mark cleared).
  void finish(bool whole);
  void clearCache();
  void loadDirectory();
  TagInfo readTagHeader(const std::string& name, uint32_t off);

  using NodeRef = std::shared_ptr<const Node>;
  NodeRef node(uint32_t off, const TagInfo& t);   // decoded once, shared while cached
  Node readNode(uint32_t off, const TagInfo& t);  // a copy to change
  void dropDecoded(uint32_t off);
  bool encodeNode(const Node& n, const TagInfo& t, uint8_t* out) const;
  void writeNode(const Node& n, const TagInfo& t);
  uint32_t allocPage();
  void freePage(uint32_t off);
  // Writes a changed node and carries the change up the path (splits, emptied pages, last
  // keys). atEnd: the change is an entry added after the last entry of the tag.
  void fixUp(std::vector<Path>& path, Node node, TagInfo& t, bool atEnd);
  void setRoot(TagInfo& t, uint32_t root);
  bool descend(const TagInfo& t, const std::string& key, uint32_t rec, bool strict,
               std::vector<Path>* path, NodeRef& leaf, uint32_t* rawLeaf = nullptr);
  // A leaf page not decoded yet; scanLeaf finds in it the first entry after (or at) key,
  // rec: 1 found, 0 not (right: the next leaf).
  bool isRawLeaf(uint32_t off);
  int scanLeaf(uint32_t off, const TagInfo& t, const std::string& key, uint32_t rec, bool strict,
               IndexEntry& out, uint32_t& right);
  void insertInto(TagInfo& t, const std::string& key, uint32_t rec);
  bool firstIn(const TagInfo& t, IndexEntry& out);
  bool lastIn(const TagInfo& t, IndexEntry& out);
  bool seekIn(const TagInfo& t, const std::string& key, uint32_t rec, bool strict, IndexEntry& out);
  bool afterIn(const TagInfo& t, const std::string& key, uint32_t rec, IndexEntry& out);
  bool removeFrom(TagInfo& t, const std::string& key, uint32_t rec);

  std::unique_ptr<rt::File> file_;
  bool writable_;
  int bracket_ = 0;  // 0 none, 1 read, 2 write
  bool modified_ = false;
  bool writing_ = false;
  bool marked_ = false;  // this bracket's update mark is on the disk
  PendingUpdate pending_;
  uint8_t head_[kHeadBytes] = {};
  uint32_t freeHead_ = 0;
  uint32_t counter_ = 0;
  uint32_t fileEnd_ = 0;
  TagInfo directory_;
  std::vector<TagInfo> tags_;
  // The front of the index as the opening read it (pages served from it while it lasts).
  std::vector<uint8_t> front_;
  // Copies n bytes into the cached copies of a page, wherever it is cached.
  void patchCached(uint32_t off, uint32_t at, const uint8_t* data, uint32_t n);
  // The page cache: least recently used at the back.
  std::list<std::pair<uint32_t, std::vector<uint8_t>>> lru_;
  std::unordered_map<uint32_t, decltype(lru_)::iterator> cache_;
  // A few decoded nodes of the cached pages, so that a walk does not decode a leaf per step.
  std::unordered_map<uint32_t, NodeRef> decoded_;
  size_t decodedBytes_ = 0;
};

// A bracket of an index held by a scope. Armed before the bracket begins (or once begun,
// for a bracket begun elsewhere): unless end() or keep() is reached, the destructor abandons
// the bracket, so that a failure anywhere in the scope (to begin it included) leaves the
// index as abandon() does, before the failure is reported by the caller's handler. An end
// that fails abandons too.
class CdxBracket {
 public:
  explicit CdxBracket(Cdx& cdx) : cdx_(&cdx) {}
  CdxBracket(const CdxBracket&) = delete;
  CdxBracket& operator=(const CdxBracket&) = delete;
  ~CdxBracket() {
    if (cdx_) cdx_->abandon();
  }
  // Ends the bracket; throws what Cdx::end throws (the bracket then abandoned).
  void end() {
    cdx_->end();
    cdx_ = nullptr;
  }
  // Leaves the bracket open for a later scope to end (an append ended by its commit).
  void keep() { cdx_ = nullptr; }

 private:
  Cdx* cdx_;
};

// Compares keys as unsigned bytes, a shorter key before a longer one it prefixes.
int compareKeys(const std::string& a, const std::string& b);

}  // namespace px::table::dbf
