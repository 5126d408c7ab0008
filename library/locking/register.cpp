#include "library/locking/register.h"

#include "library/frame/settings.h"
#include "library/locking/notices.h"
#include "library/logging/logg.h"
#include "library/messages/messages.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"

namespace px::locking {

using rt::Value;

Notices& notices() {
  static Notices n{[](std::string_view kind, std::string_view text) { logging::logG(kind, text); },
                   [](std::string_view text) {
                     messages::warning(rt::Value(), rt::Value::string(std::string(text)));
                   }};
  return n;
}

std::string rangeText(std::string_view tableText) {
  return rt::padRight(tableText, 8);
}

std::string recordText(uint32_t record) {
  return rt::padLeft(std::to_string(record), 10);
}

std::string whenText(table::Table& lock) {
  return "(" + rt::dateText(lock.fieldGet("DATA").asDate()) + "-" +
         lock.fieldGet("ORA").asString() + ")";
}

bool sameOperator(std::string_view a, std::string_view b) {
  return rt::trimRight(a) == rt::trimRight(b);
}

Connection checkConnection() {
  Connection c;
  c.conop = table::openTable("CONOP", {Value(), Value::logic(true), Value::logic(true)});
  const std::string& user = frame::settings().cUtente;
  table::Table& conop = *c.conop;
  c.connected = conop.locate([&] { return sameOperator(conop.fieldGet("OP").asString(), user); });
  return c;
}

table::TablePtr openLock() {
  return table::openTable("LOCK", {Value(), Value::logic(true), Value::logic(false)});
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
  if (!lock.seek(range + record)) return true;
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

bool waitAndGrant(table::Table& lock, int32_t limit, WaitState& state, const Poll& poll,
                  const std::function<void()>& grant) {
  std::string reference = rt::timeText();
  int32_t count = 0;
  bool granted = false;
  while (count < limit) {
    std::string holder, when;
    bool free = poll(holder, when);
    if (free) {
      // The last poll and the append are one step under the lock table's own lock.
      lock.lockFile();
      free = poll(holder, when);
      if (free) {
        state.free = true;
        if (!sameOperator(state.holder, frame::settings().cUtente)) {
          grant();
          granted = true;
        }
        lock.unlockFile();
        count = limit;
        break;
      }
      lock.unlockFile();
    }
    state.free = false;
    state.holder = holder;
    state.when = when;
    std::string now = rt::timeText();
    std::string elapsed = rt::elapsedTime(reference, now);
    if (rt::val(elapsed.substr(elapsed.size() - 2)).asInteger() >= 1) {
      ++count;
      reference = now;
    }
  }
  return granted;
}

void appendEntry(table::Table& lock, const std::string& f, const std::string* n,
                 const std::string* l) {
  lock.append();
  lock.fieldPut("F", Value::string(f));
  if (n) lock.fieldPut("N", Value::string(*n));
  lock.fieldPut("U", Value::string(frame::settings().cUtente));
  if (l) lock.fieldPut("L", Value::string(*l));
  lock.fieldPut("DATA", Value::date(rt::today()));
  lock.fieldPut("ORA", Value::string(rt::timeText()));
  lock.commit();
}

}  // namespace px::locking
