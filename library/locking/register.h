// The lock register: the shared table LOCK, where a lock is an entry written by the
// workstation that takes it and deleted when it is given back, and the register of
// connected operators CONOP. The routines here are shared by record locks, the locking of
// every record of a table and file locks.
//
// LOCK's controlling order is LEFT(F,8)+N+U. Among the entries of one table a file-lock
// entry (blank N) sorts first; the entries of one record lie together, by operator.
//
// A grant is atomic: the poll that finds a record (or file) free is repeated while the
// lock table's own lock is held, and the new entry is appended and committed before that
// lock is given back, so that two workstations can never both be granted the same record
// or file. Polls that find it held take no such lock.
//
// The register fails closed: a grant is answered only once its entry is appended, written
// and committed. A register that cannot be opened, read, locked or written (a missing or
// damaged file, a full disk, a lock another program keeps) gives a refusal whose holder is
// kUnavailable, never a grant; the reason goes to the error handler and to the general log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/tables/layouts.h"
#include "platform/runtime/datetime.h"
#include "platform/table/table.h"

namespace px::locking {

// The holder answered when the register cannot be used: "ARCHIVIO LOCK NON DISPONIBILE".
extern const char* const kUnavailable;

// Texts of the register.
// The key of LOCK's controlling order, by its named segments: "file" (the first characters
// of the table's designation), "record" and "operator".
const tables::TagLayout& lockKey();
std::string rangeText(std::string_view tableText);  // padded or cut to the file segment
std::string recordText(uint32_t record);            // right-aligned in the record segment
std::string whenText(table::Table& lock);           // "(" DATA "-" ORA ")" of the current entry

// The time of day t as the register writes it into ORA and counts it in the wait loop:
// hours, minutes and seconds of two digits each joined by colons, whatever the time
// separator of the workstation. The register reads now from the runtime's clock in force.
std::string timeOfDay(const rt::LocalTime& t);

// The connection check: CONOP opened shared and read-only, and a record located whose OP
// is cUtente (trailing blanks aside). The table stays open for the caller to close.
struct Connection {
  table::TablePtr conop;
  bool connected = false;
};
Connection checkConnection();

table::TablePtr openLock();  // LOCK, shared and writable

// What the polls of one wait found. free is the result of the latest poll; holder and
// when-text those of the latest poll that found the record held; failure what made the
// register unusable (the wait then ends at once, without a grant).
struct WaitState {
  bool free = false;
  std::string holder;
  std::string when;
  table::Failure failure;
  bool entryLeft = false;  // a grant that failed could not delete the entry it appended
};

// One look at the register: true when free; when held, sets holder and when.
using Poll = std::function<bool(std::string& holder, std::string& when)>;

// The record poll inside the range of a table (already set on lock): the first entry of
// the range is a file-lock entry (blank N), whoever owns it, or an entry of the record by
// another operator makes it held. The record's entries are reached through the index: from
// the range's first entry when it is one of them, by a seek when it lies before them.
bool pollRecord(table::Table& lock, const std::string& range, const std::string& record,
                std::string& holder, std::string& when);
// The file poll inside the range of a designation: any entry holds it.
bool pollFile(table::Table& lock, std::string& holder, std::string& when);

// The wait loop: polls without pause until a poll finds free or limit seconds have been
// counted (a count of clock ticks seen by the polls: at most one per poll, when the
// seconds of the elapsed time since the last tick are 1 or more). A limit of 0 or less
// makes no poll. When a poll finds free, the lock table's lock is taken and the poll made
// once more: still free, grant runs while the lock is held (for a record lock not when
// the holder seen earlier is the caller's own operator: notOwnHolder); held meanwhile, or
// the lock is given back and the wait goes on. A failure of the register (a poll that
// could not read it, the lock table's lock not had in time, a grant that could not write
// its entry) ends the wait at once with state.failure set. Answers true when grant ran
// and succeeded.
enum class GrantRule { Always, NotOwnHolder };
bool waitAndGrant(table::Table& lock, int32_t limit, WaitState& state, const Poll& poll,
                  GrantRule rule, const std::function<bool()>& grant);

// Deletes the current entry while the lock table's own lock is held, so that no grant can
// take the entry's place between the mark of the deletion and its index update. False
// when the lock cannot be had (nothing is deleted then) or the delete fails.
bool deleteEntry(table::Table& lock);

// Appends an entry for the current operator with today's date and the time of day, and
// commits it; true when it is written. When any step fails, an entry already appended is
// deleted again (left is set when that could not be done) and the table's failure says
// why.
bool appendEntry(table::Table& lock, const std::string& f, const std::string* n,
                 const std::string* l, bool* left = nullptr);

// The failure of a table, or fallback when the table kept none.
table::Failure failureOf(table::Table& t, const char* fallback);
// Reports a register that could not be used: a line of kind "e" in the general log and
// the error handler. what names the operation and its object ("BRec record ... di ...").
void reportFailure(const std::string& what, const table::Failure& failure, std::string_view cNota);

bool sameOperator(std::string_view a, std::string_view b);  // trailing blanks aside

}  // namespace px::locking
