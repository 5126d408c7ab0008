/*
 * Builds a replacement compound index entirely inside a byte vector, with MemoryFile as its
 * backing store. Cdx::create lays out empty tags at the old header offsets. The old headers' bytes
 * are then copied over, keeping each new root and clearing the counters. A second Cdx is opened
 * over the same bytes and receives each tag's keys in order.
 */
#include "platform/table/dbf/rebuild.h"

#include <algorithm>
#include <cstring>

namespace px::table::dbf {
namespace {

// A file held in memory: the new index is built in it, never beside the old one.
class MemoryFile final : public rt::File {
 public:
  explicit MemoryFile(std::vector<uint8_t>& bytes) : b_(bytes) {}
  int64_t size() override { return static_cast<int64_t>(b_.size()); }
  int64_t seekEnd() override { return pos_ = size(); }
  bool seek(int64_t offset) override {
    pos_ = offset;
    return offset >= 0;
  }
  size_t read(void* data, size_t n) override {
    size_t got = readAt(pos_, data, n);
    pos_ += static_cast<int64_t>(got);
    return got;
  }
  size_t write(const void* data, size_t n) override {
    size_t put = writeAt(pos_, data, n);
    pos_ += static_cast<int64_t>(put);
    return put;
  }
  size_t readAt(int64_t offset, void* data, size_t n) override {
    // An offset at or past the end reads nothing; otherwise the read is cut to the bytes held,
    // e.g. 10 bytes held, offset 8, n 5 gives 2.
    if (offset < 0 || static_cast<size_t>(offset) >= b_.size()) return 0;
    n = std::min(n, b_.size() - static_cast<size_t>(offset));
    std::memcpy(data, b_.data() + offset, n);
    return n;
  }
  size_t writeAt(int64_t offset, const void* data, size_t n) override {
    if (offset < 0) return 0;
    const size_t end = static_cast<size_t>(offset) + n;
    // A write past the end grows the vector, and resize zero-fills any gap before the offset.
    if (end > b_.size()) b_.resize(end);
    std::memcpy(b_.data() + offset, data, n);
    return n;
  }
  bool truncate(int64_t size) override {
    b_.resize(static_cast<size_t>(size));
    return true;
  }
  bool flush() override { return true; }
  bool lock(uint64_t, uint64_t, bool, bool) override { return true; }
  bool unlock(uint64_t, uint64_t) override { return true; }

 private:
  std::vector<uint8_t>& b_;
  int64_t pos_ = 0;
};

}  // namespace

void sortEntries(std::vector<IndexEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    int c = compareKeys(a.key, b.key);
    // Equal keys fall back to record number, so duplicate keys always have one fixed order.
    return c != 0 ? c < 0 : a.rec < b.rec;
  });
}

std::vector<uint8_t> buildIndexImage(Cdx& old, const std::vector<std::vector<IndexEntry>>& keys) {
  std::vector<TagSpec> specs;
  std::vector<uint32_t> headers;
  for (const TagInfo& t : old.tags()) {
    specs.push_back({t.name, t.keyExpr, t.forExpr, t.keyLen, t.binary});
    headers.push_back(t.header);
  }
  std::vector<uint8_t> img;
  {
    // MemoryFile only refers to img, so the scope ends it before img is patched directly.
    MemoryFile f(img);
    Cdx::create(f, specs, headers);
  }
  // The headers' own bytes as they were (options, order, collation, expressions, what
  // other programs keep there), with the new roots and without the update mark.
  old.headerBytes(kCompoundHeader, img.data() + kHdrKeyLen, kHdrKeyLen,
                  kTagHeaderBytes - kHdrKeyLen);
  std::memset(img.data() + kMarkOffset, 0, kMarkLength + kImageMax);
  for (const TagInfo& t : old.tags()) {
    uint8_t* h = img.data() + t.header;
    uint8_t root[4];
    // The root chosen by create is saved, the old header copied whole, then the root put back.
    std::memcpy(root, h + kHdrRoot, sizeof root);
    old.headerBytes(t.header, h, 0, kTagHeaderBytes);
    std::memcpy(h + kHdrRoot, root, sizeof root);
    // The free list through the counters are zeroed, as the fresh image has no freed pages.
    std::memset(h + kHdrFreeList, 0, kHdrCountersEnd - kHdrFreeList);
  }
  {
    Cdx fresh(std::make_unique<MemoryFile>(img), true);
    for (size_t i = 0; i < old.tags().size(); ++i) {
      int ti = fresh.findTag(old.tags()[i].name);
      if (ti < 0 || fresh.tags()[size_t(ti)].header != old.tags()[i].header)
        throw TableError("tag " + old.tags()[i].name + ": not rebuilt where it lies");
      fresh.setBinary(ti, old.tags()[i].binary);
    }
    fresh.beginWrite();
    // Key lists beyond the tag count are ignored, and tags without a list stay empty.
    for (size_t i = 0; i < keys.size() && i < old.tags().size(); ++i) {
      int ti = fresh.findTag(old.tags()[i].name);
      for (const IndexEntry& e : keys[i])
        fresh.insert(ti, e.key, e.rec);
    }
    fresh.end();
  }
  return img;
}

}  // namespace px::table::dbf
