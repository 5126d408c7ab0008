#include "library/locking/register.h"

#include <cstdio>

#include "library/frame/settings.h"
#include "library/locking/notices.h"
#include "library/logging/logg.h"
#include "library/messages/messages.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"

namespace px::locking {

using rt::Value;

const char* const kUnavailable = "ARCHIVIO LOCK NON DISPONIBILE";

Notices& notices() {
  static Notices n{[](std::string_view kind, std::string_view text) { logging::logG(kind, text); },
                   [](std::string_view text) { messages::warning(rt::Value(), text); }};
  return n;
}

const tables::TagLayout& lockKey() {
  static const tables::TagLayout& key = tables::layoutOf("LOCK").tag("LOCK");
  return key;
}

std::string rangeText(std::string_view tableText) {
  return lockKey().key({tableText});
}

std::string recordText(uint32_t record) {
  return rt::padLeft(std::to_string(record), lockKey().segment("record").width);
}

std::string whenText(table::Table& lock) {
  return "(" + rt::dateText(lock.fieldGet("DATA").asDate()) + "-" +
         lock.fieldGet("ORA").asString() + ")";
}

std::string timeOfDay(const rt::LocalTime& t) {
  return rt::timeText(t, ':');
}

bool sameOperator(std::string_view a, std::string_view b) {
  return rt::trimRight(a) == rt::trimRight(b);
}

Connection checkConnection() {
  Connection c;
  c.conop = table::openTable("CONOP", table::kSharedReadOnly);
  const std::string& user = frame::settings().cUtente;
  table::Table& conop = *c.conop;
  // The same walk as a locate of OP == cUtente; a driver with an index of OP seeks it.
  c.connected = conop.locateEqual("OP", user);
  return c;
}

table::TablePtr openLock() {
  return table::openTable("LOCK", table::kSharedReadWrite);
}

bool pollRecord(table::Table& lock, const std::string& range, const std::string& record,
                std::string& holder, std::string& when) {
  lock.goTop();
  if (lock.eof()) return true;
  if (rt::isBlank(lock.fieldGet("N").asString())) {
    // A file-lock entry on the record's table holds every record, the owner's too.
    holder = std::string(rt::trimRight(lock.fieldGet("U").asString()));
    when = whenText(lock);
    return false;
  }
  // The first entry of the range may be the record's first already (a record held by one
  // operator, polled while waiting), or lie past it (no entry of the record): no seek then.
  const std::string first = lock.fieldGet("N").asString();
  if (first > record) return true;
  if (first != record && !lock.seek(range + record)) return true;
  const std::string& user = frame::settings().cUtente;
  for (; !lock.eof(); lock.skip(1)) {
    if (lock.fieldGet("N").asString() != record ||
        rangeText(lock.fieldGet("F").asString()) != range)
      break;  // past the record's entries
    std::string u = lock.fieldGet("U").asString();
    if (!sameOperator(u, user)) {
      holder = std::string(rt::trimRight(u));
      when = whenText(lock);
      return false;
    }
  }
  return true;
}

bool pollFile(table::Table& lock, std::string& holder, std::string& when) {
  lock.goTop();
  if (lock.eof()) return true;
  holder = std::string(rt::trimRight(lock.fieldGet("U").asString()));
  when = whenText(lock);
  return false;
}

table::Failure failureOf(table::Table& t, const char* fallback) {
  if (t.failed()) return t.failure();
  return {table::FailureKind::Io, 0, fallback};
}

void reportFailure(const std::string& what, const table::Failure& failure, std::string_view cNota) {
  std::string text = "Archivio Lock non disponibile, " + what + ": " + failure.reason;
  if (notices().log) notices().log("e", text + " >" + std::string(cNota));
  rt::ErrorInfo e = table::failureInfo(failure, what);
  e.subsystem = "LCK";
  e.subCode = rt::kSubLockUnavailable;
  e.description = text;
  rt::reportError(e);
}

bool waitAndGrant(table::Table& lock, int32_t limit, WaitState& state, const Poll& poll,
                  GrantRule rule, const std::function<bool()>& grant) {
  std::string reference = timeOfDay(rt::now());
  int32_t count = 0;
  auto failed = [&](const char* fallback) {
    state.free = false;
    state.failure = failureOf(lock, fallback);
    return false;
  };
  while (count < limit) {
    std::string holder, when;
    bool free = poll(holder, when);
    // A poll that could not read the register found nothing: it is no answer.
    if (lock.failed()) return failed("the lock register cannot be read");
    if (free) {
      // The last poll and the append are one step under the lock table's own lock.
      if (!lock.lockFile()) return failed("the lock table's lock cannot be had");
      struct Release {  // also when the table layer throws
        table::Table& t;
        ~Release() { t.unlockFile(); }
      } release{lock};
      free = poll(holder, when);
      if (lock.failed()) return failed("the lock register cannot be read");
      if (free) {
        state.free = true;
        if (rule == GrantRule::NotOwnHolder &&
            sameOperator(state.holder, frame::settings().cUtente))
          return false;
        if (!grant()) return failed("the entry cannot be written");
        return true;
      }
    }
    state.free = false;
    state.holder = holder;
    state.when = when;
    std::string now = timeOfDay(rt::now());
    std::string elapsed = rt::elapsedTime(reference, now);
    if (rt::val(elapsed.substr(elapsed.size() - 2)).asInteger() >= 1) {
      ++count;
      reference = now;
    }
  }
  return false;
}

bool appendEntry(table::Table& lock, const std::string& f, const std::string* n,
                 const std::string* l, bool* left) {
  if (!lock.append()) {
    if (!lock.failed()) lock.noteFailure({table::FailureKind::Io, 0, "no entry can be added"});
    return false;
  }
  const uint32_t at = lock.recNo();
  lock.fieldPut("F", Value::string(f));
  if (n) lock.fieldPut("N", Value::string(*n));
  lock.fieldPut("U", Value::string(frame::settings().cUtente));
  if (l) lock.fieldPut("L", Value::string(*l));
  const rt::LocalTime now = rt::now();  // one reading: DATA and ORA of the same moment
  lock.fieldPut("DATA", Value::date(rt::dateOf(now)));
  lock.fieldPut("ORA", Value::string(timeOfDay(now)));
  lock.commit();
  if (!lock.failed()) return true;
  // Not written whole: the entry must not stay, as it was never granted. The driver has
  // already deleted an appended record whose fields or keys it could not write; an entry
  // still there (appended under the lock table's lock, so it is this one) is deleted here,
  // whether its fields were written or are still blank.
  table::Failure why = lock.failure();
  lock.clearFailure();
  lock.goTo(at);
  std::string u = lock.fieldGet("U").asString();
  bool gone = !lock.failed();
  if (gone && !lock.eof() && (rt::isBlank(u) || sameOperator(u, frame::settings().cUtente)))
    gone = lock.deleteRecord() && !lock.failed();
  if (left) *left = !gone;
  lock.clearFailure();
  lock.noteFailure(std::move(why));
  return false;
}

bool deleteEntry(table::Table& lock) {
  if (!lock.lockFile()) return false;
  bool ok = lock.deleteRecord();
  lock.unlockFile();
  return ok && !lock.failed();
}

}  // namespace px::locking
