#include "library/locking/locks.h"

#include <vector>

#include "library/frame/settings.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"

extern "C" int32_t nTimL;

namespace px::locking {

// "Errore di sblocco dati," CR "RIVOLGERSI AL CENTRO DI ASSISTENZA"
const char* const kUnlockFailed = "Errore di sblocco dati,\rRIVOLGERSI AL CENTRO DI ASSISTENZA";

namespace {

const std::string kDisconnected = "DISCONNESSO";

int32_t waitLimit(int32_t nTim) {
  return nTim == 0 ? nTimL : nTim;
}

void log(std::string_view kind, const std::string& text) {
  if (notices().log) notices().log(kind, text);
}
void warn(const std::string& text) {
  if (notices().warn) notices().warn(text);
}

std::string tableTextOf(table::Table& t) {
  return t.text();
}

std::string designationOf(const rt::Value& uArch) {
  return uArch.isString() ? uArch.asString() : rt::toText(uArch);
}

// The range of a file's entries: the designation itself; a longer one than the characters
// that the key holds of F is cut to them, so that its own entry lies in it.
std::string fileRange(const std::string& designation) {
  return designation.substr(0, lockKey().segment("file").width);
}

// Searches key (a prefix of the controlling order's key) and deletes the first entry it
// finds whose operator is cUtente itself, trailing blanks aside: a longer name that
// begins with it is another operator. Answers false when the register could not be read
// or a delete was issued and failed.
bool deleteOwn(table::Table& lock, const std::string& key) {
  if (lock.failed()) return false;
  const std::string& user = frame::settings().cUtente;
  if (!lock.seek(key)) return !lock.failed();
  for (; !lock.eof(); lock.skip(1)) {
    std::string entryKey =
        lockKey().key({lock.fieldGet("F").asString(), lock.fieldGet("N").asString(),
                       lock.fieldGet("U").asString()});
    if (entryKey.compare(0, key.size(), key) != 0) break;
    if (sameOperator(lock.fieldGet("U").asString(), user)) return deleteEntry(lock);
  }
  return !lock.failed();
}

// An unlock that could not remove its entry: the warning, a line of kind "e" and the
// error handler.
void unlockFailed(const std::string& what, table::Table& lock) {
  reportFailure(what, failureOf(lock, "the entry cannot be deleted"), "");
  warn(kUnlockFailed);
}

}  // namespace

std::string bRec(table::Table& oTab, uint32_t nRec, int32_t nTim, std::string_view cNota) {
  std::string result;
  Connection c = checkConnection();
  if (!c.connected) {
    result = kDisconnected;
  } else {
    std::string tableText = tableTextOf(oTab);
    std::string range = rangeText(tableText);
    int32_t limit = waitLimit(nTim);
    std::string record = recordText(nRec != 0 ? nRec : oTab.recNo());
    table::TablePtr lock = openLock();
    lock->orderScope(0, range);
    lock->orderScope(1, range);
    WaitState st;
    bool granted = waitAndGrant(
        *lock, limit, st,
        [&](std::string& h, std::string& w) { return pollRecord(*lock, range, record, h, w); },
        GrantRule::NotOwnHolder,
        [&] { return appendEntry(*lock, tableText, &record, nullptr, &st.entryLeft); });
    if (st.failure) {
      reportFailure("BRec record " + record + " di " + tableText, st.failure, cNota);
      st.holder = kUnavailable;
      if (st.entryLeft) warn(kUnlockFailed);
    } else if (!granted) {
      log("l", "record " + record + " di " + tableText + " occupato da " + st.holder + st.when +
                   " >" + std::string(cNota));
    }
    lock->close();
    result = st.holder;
  }
  c.conop->close();
  return rt::upper(result);
}

bool uRec(table::Table& oTab, uint32_t nRec) {
  table::TablePtr lock = openLock();
  std::string tableText = tableTextOf(oTab);
  std::string record = recordText(nRec != 0 ? nRec : oTab.recNo());
  std::string key = lockKey().prefix({tableText, record, frame::settings().cUtente});
  bool ok = deleteOwn(*lock, key);
  lock->close();  // completes the delete
  if (!ok || lock->failed()) unlockFailed("URec record " + record + " di " + tableText, *lock);
  return true;
}

std::string bmRec(table::Table& oTab, int32_t nTim, std::string_view cNota) {
  // The entries of this call, by record number in LOCK, with their record texts; as many
  // as the pass writes.
  struct Made {
    uint32_t at;
    std::string record;
  };
  std::vector<Made> made;
  WaitState st;
  std::string record, tableText, result;
  table::TablePtr lock;
  uint32_t saved = 0;
  Connection c = checkConnection();
  if (!c.connected) {
    result = kDisconnected;
  } else {
    tableText = tableTextOf(oTab);
    std::string range = rangeText(tableText);
    int32_t limit = waitLimit(nTim);
    lock = openLock();
    lock->orderScope(0, range);
    lock->orderScope(1, range);
    saved = oTab.recNo();
    for (oTab.goTop(); !oTab.eof(); oTab.skip(1)) {
      record = recordText(oTab.recNo());
      waitAndGrant(
          *lock, limit, st,
          [&](std::string& h, std::string& w) { return pollRecord(*lock, range, record, h, w); },
          GrantRule::NotOwnHolder,
          [&] {
            // Committed at once, before the lock table's lock is given back: the other
            // workstations see the record held from its grant on.
            if (!appendEntry(*lock, tableText, &record, nullptr, &st.entryLeft)) return false;
            made.push_back({lock->recNo(), record});
            return true;
          });
      if (!st.free || st.failure) break;
    }
    if (!st.failure) {
      lock->commit();
      if (lock->failed()) st.failure = lock->failure();
    }
    if (st.failure) {
      st.free = false;
      st.holder = kUnavailable;
    }
    result = st.holder;
  }
  c.conop->close();
  if (!st.free) {
    if (st.failure)
      reportFailure("BMRec record " + record + " e successivi di " + tableText, st.failure, cNota);
    else
      log("l", "record " + record + " e successivi di " + tableText + " occupati da " + result +
                   st.when + " >" + std::string(cNota));
    if (lock) {
      // An entry is deleted only while it is still this operator's entry of that record:
      // one removed meanwhile (ACLock) may have given its place to another workstation's.
      lock->clearFailure();
      std::string range = rangeText(tableText);
      bool undone = !st.entryLeft;
      for (const Made& m : made) {
        lock->goTo(m.at);
        if (lock->failed()) {  // not read: it may still be there
          undone = false;
          lock->clearFailure();
          continue;
        }
        if (lock->eof() || rangeText(lock->fieldGet("F").asString()) != range ||
            lock->fieldGet("N").asString() != m.record ||
            !sameOperator(lock->fieldGet("U").asString(), frame::settings().cUtente))
          continue;
        undone = deleteEntry(*lock) && undone;
        lock->clearFailure();
      }
      if (!undone) unlockFailed("BMRec record di " + tableText, *lock);
    }
  }
  if (lock) lock->close();
  if (c.connected) oTab.goTo(saved);
  return rt::upper(result);
}

bool bFile(const rt::Value& uArch, int32_t nTim, bool lAvviso, std::string_view cNota) {
  bool granted = false;
  std::string holder, designation;
  Connection c = checkConnection();
  if (!c.connected) {
    holder = kDisconnected;
  } else {
    designation = designationOf(uArch);
    int32_t limit = waitLimit(nTim);
    table::TablePtr lock = openLock();
    std::string range = fileRange(designation);
    lock->orderScope(0, range);
    lock->orderScope(1, range);
    WaitState st;
    static const std::string kFileLock = "0";
    granted = waitAndGrant(
        *lock, limit, st, [&](std::string& h, std::string& w) { return pollFile(*lock, h, w); },
        GrantRule::Always,
        [&] { return appendEntry(*lock, designation, nullptr, &kFileLock, &st.entryLeft); });
    holder = st.holder;
    if (st.failure) {
      reportFailure("BFile archivio " + designation, st.failure, cNota);
      holder = kUnavailable;
      if (st.entryLeft) warn(kUnlockFailed);
    } else if (!granted) {
      log("l", "archivio " + designation + " occupato da " + st.holder + st.when + " >" +
                   std::string(cNota));
    }
    lock->close();
  }
  c.conop->close();
  if (!granted && lAvviso)
    // "L' archivio " ... " è utilizzato dall'utente " ... "!" CR "Riprovare la modifica più tardi."
    warn("L' archivio " + designation + " \xE8 utilizzato dall'utente " + rt::upper(holder) +
         "!\rRiprovare la modifica pi\xF9 tardi.");
  return granted;
}

bool uFile(const rt::Value& uArch) {
  std::string designation = designationOf(uArch);
  table::TablePtr lock = openLock();
  // The file's characters of F and a blank N, then the operator.
  bool ok = deleteOwn(*lock, lockKey().prefix({designation, "", frame::settings().cUtente}));
  lock->close();
  if (!ok || lock->failed()) unlockFailed("UFile archivio " + designation, *lock);
  return true;
}

void acLock(std::string_view cOper, std::string_view cNota) {
  std::string oper(rt::trimRight(cOper));
  const std::string index = frame::settings().cDirDati + "lock.cdx";
  if (!rt::fileSystem().exists(index)) {
    // No register index, nothing to clean; a test that could not be made is a failure.
    if (int os = rt::lastOsError())
      reportFailure("ACLock " + oper,
                    {table::FailureKind::Io, os, index + ": cannot be looked for"}, cNota);
    return;
  }
  table::TablePtr lock = openLock();
  if (lock->failed()) {
    reportFailure("ACLock " + oper, lock->failure(), cNota);
    lock->close();
    return;
  }
  for (lock->goTop(); !lock->eof(); lock->skip(1)) {
    if (!sameOperator(lock->fieldGet("U").asString(), oper)) continue;
    if (!deleteEntry(*lock)) {
      log("e", "Archivio Lock, Impossibile rimuovere " + oper + " : " +
                   lock->fieldGet("F").asString() + " >" + std::string(cNota));
      lock->clearFailure();
    }
  }
  if (lock->failed()) reportFailure("ACLock " + oper, lock->failure(), cNota);
  lock->commit();
  lock->close();
}

}  // namespace px::locking
