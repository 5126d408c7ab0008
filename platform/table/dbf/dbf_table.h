// The Table of the embedded driver: a .dbf with its structural .cdx. Navigation follows the
// active tag within its scope (a descending tag from its greatest key down, its scope's top
// being the greater bound, a seek landing on the last entry the key prefixes) and passes
// over deleted records; records are re-read from the file at each move, so that changes of
// other processes are seen. Field writes are
// kept in the record buffer and written, with the keys of every tag, at the next move,
// append, commit or close; so are the keys of an appended record. A tag whose expression cannot be
// evaluated makes the table read-only; a write to it is refused through the runtime's error report
// ("DBF").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf.h"
#include "platform/table/table.h"

namespace px::table::dbf {

struct TagDef {
  std::string name;
  std::string keyExpr;
  std::string forExpr;
};

// Creates an empty table (path, .dbf) and, when tags are given, its structural index (the
// .cdx of the same base name); key lengths follow from the key expressions. Refuses to
// replace an existing file. Throws TableError.
void createTable(const std::string& path, const std::vector<FieldSpec>& fields,
                 const std::vector<TagDef>& tags);

// How a table is opened.
struct OpenOptions {
  bool readOnly = false;
  // An append takes the place of a deleted record when there is one (a table kept from
  // growing, whose records come and go).
  bool reuseDeleted = false;
  // The tag active from the opening on ("" the natural order); an index without it refuses
  // the opening. (Initialised, so that a list of options may leave it out.)
  std::string defaultOrder{};
};

class DbfTable final : public Table {
 public:
  // Opens path (.dbf) and, when the table says it has one, the .cdx of the same base name.
  // Throws TableError when either file is missing, unreadable or damaged.
  // The opening is announced to other programs (share modes on Windows, the xBase lock at
  // 0x7FFFFFFF elsewhere) and held until close: a table that another program opened
  // exclusively is refused, Busy, "in use by another program".
  // An update of the index left interrupted is repaired at the opening, before anything is
  // read.
  static std::unique_ptr<DbfTable> open(const std::string& path, const OpenOptions& options);
  // Opens the table for this opener alone, writable: refused, Busy, "in use by another
  // program", while any other program has it open, and keeping them out until closed.
  // dbfFile: the .dbf already opened so by openTableFile (nullptr: opened here); repairing:
  // the opener is the repair itself, which rebuilds the index, so an update left
  // interrupted is not repaired at the opening.
  static std::unique_ptr<DbfTable> openExclusive(const std::string& path,
                                                 std::unique_ptr<rt::File> dbfFile = nullptr,
                                                 bool repairing = false);
  // The .dbf alone, opened for this opener alone, for reading and writing; nullptr when it
  // cannot be opened (rt::lastOsError says why); throws TableError (Busy) when another
  // program has it open.
  static std::unique_ptr<rt::File> openTableFile(const std::string& path);
  ~DbfTable() override;

  std::string text() override { return name_; }
  bool setOrder(std::string_view order) override;
  bool seek(std::string_view key) override;
  bool locate(const std::function<bool()>& predicate) override;
  // Seeks a tag whose key is the field itself (ascending, without FOR clause) when the
  // active order is that tag or the natural order; walks as locate does otherwise.
  bool locateEqual(std::string_view field, std::string_view text) override;
  void orderScope(int which, std::string_view key) override;
  void goTop() override;
  void skip(int32_t n = 1) override;
  bool eof() override;
  uint32_t recNo() override;
  void goTo(uint32_t record) override;
  rt::Value fieldGet(std::string_view name) override;
  void fieldPut(std::string_view name, const rt::Value& value) override;
  bool append() override;
  bool deleteRecord() override;
  void commit() override;
  void close() override;

  // The whole-table lock of the sharing conventions.
  bool lockFile() override;
  void unlockFile() override;

  // Appends take the place of a deleted record when there is one (OpenOptions).
  void setReuseDeleted(bool on) { reuse_ = on; }
  bool readOnly() const { return readOnly_; }
  const std::string& readOnlyReason() const { return why_; }
  Dbf& dbf() { return *dbf_; }
  Cdx* cdx() { return cdx_.get(); }
  // Whether the keys of a tag can be computed (false for a tag the driver cannot evaluate).
  bool tagEvaluable(int tag) const { return tags_.at(tag).key != nullptr; }
  // The key of a record buffer for a tag; nullopt when the FOR clause leaves it out.
  std::optional<std::string> keyOf(int tag, const std::vector<uint8_t>& record, uint32_t rec);

  // Inside a write bracket of the index: every tag rebuilt from the records (deleted ones
  // too: they keep their keys) and written over the index in place. visit sees each record
  // before its keys are taken (the repair deletes what a crash left there); progress is
  // called with the records read and their total. Answers the keys per tag; throws
  // TableError.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;
  using Visit = std::function<void(uint32_t rec, std::vector<uint8_t>& record)>;
  std::vector<size_t> rebuildIndex(const Progress& progress, const Visit& visit);
  // Inside the write bracket of a repair: the record of an interrupted update given back as
  // it was (kept with the mark), or, for an append, flagged deleted again; answers what was
  // done ("" when nothing). Throws TableError.
  std::string undoInterrupted();

 private:
  DbfTable() = default;
  static std::unique_ptr<DbfTable> openAs(const std::string& path, bool readOnly, bool exclusive,
                                          std::unique_ptr<rt::File> given, bool repairing);
  // Reports a failure through the runtime's error handling and keeps it as the table's.
  void fail(const std::string& operation, Failure f);
  void fail(const std::string& operation, const TableError& e);
  void failDbf(const std::string& operation);  // the table file's last failure
  void becomeReadOnly(const std::string& operation, uint32_t rec, const std::string& why);
  void refuseWrite(const std::string& operation);
  void retire(uint32_t rec, const std::vector<uint8_t>& content);
  std::string cdxName() const;
  bool flushPending();
  void toEof();
  void settle();  // positions a table just opened at the top of its active order
  bool load(uint32_t rec);
  bool inScope(const std::string& key) const;
  // Whether the active order is a descending tag (navigated from the end of its entries).
  bool descending() const;
  // The last entry of the active tag whose key does not go beyond prefix (as a prefix).
  bool lastUpTo(const std::string& prefix, IndexEntry& e);
  // Positions on the first visible index entry from e onwards (forward, in byte order) or
  // backwards.
  int tagOfField(int field) const;  // the tag locateEqual may seek for a field, -1 when none
  void settleIndex(IndexEntry e, bool found, bool forward);
  void settleNatural(uint32_t from, bool forward);
  // The keys of a record for every tag (nullopt: left out by the FOR clause); ExprError.
  using Keys = std::vector<std::optional<std::string>>;
  Keys keysOf(const std::vector<uint8_t>& record, uint32_t rec);
  // Inside a write bracket: the tags' entries of rec moved from before's keys to after's.
  void writeKeys(uint32_t rec, const Keys* before, const Keys& after);
  // Opens a bracket of the index, repairing first an update left interrupted.
  void begin(bool write);
  // Repairs an interrupted update: an append not completed is deleted again and every tag
  // rebuilt from the table, under the header lock and the index's exclusive lock; the
  // repair is told to the table layer's repair notice. Throws TableError.
  void recover();
  void abandonAppend();
  TableError dbfError() const;  // the table file's last failure

  struct Tag {
    ExprPtr key;
    ExprPtr forClause;
    bool character = true;
  };
  std::string name_;
  std::string path_;
  std::unique_ptr<Dbf> dbf_;
  std::unique_ptr<Cdx> cdx_;
  std::vector<Tag> tags_;
  bool readOnly_ = false;
  std::string why_;
  bool closed_ = false;
  int order_ = -1;
  std::optional<std::string> top_, bottom_;
  uint32_t rec_ = 0;
  std::string key_;  // the current record's key in the active order
  std::vector<uint8_t> buf_, disk_;
  bool dirty_ = false;
  bool fresh_ = false;  // appended, its keys not yet written
  bool reuse_ = false;
  bool unsettled_ = false;  // opened, not positioned yet: the first access goes to the top
  bool appending_ = false;  // an append's index update is open
  std::optional<std::vector<uint8_t>> reused_;  // the deleted content an append took over
};

}  // namespace px::table::dbf
