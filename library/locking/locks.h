// Record locks, the locking of every record of a table, file locks and the cleanup of an
// operator's entries, over the lock register (register.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"
#include "platform/table/table.h"

namespace px::locking {

// Locks record nRec (0: the current record) of oTab for the current operator, waiting up
// to nTim seconds (0: nTimL). Answers, in capitals, "DISCONNESSO" when the operator is
// not connected, else the holder seen by the latest poll that found the record held
// (empty when none did). A record that stays held gets a contention line in the lock log.
std::string bRec(table::Table& oTab, uint32_t nRec, int32_t nTim, std::string_view cNota);
// Gives back the operator's own entry of the record; always true. Only an entry whose
// operator is exactly cUtente (trailing blanks aside) is deleted.
bool uRec(table::Table& oTab, uint32_t nRec);
// Locks every record of oTab in its order and scope, or none.
std::string bmRec(table::Table& oTab, int32_t nTim, std::string_view cNota);

// Locks the file designated by uArch (a text, or a value converted to text); true when
// the file-lock entry was written.
bool bFile(const rt::Value& uArch, int32_t nTim, bool lAvviso, std::string_view cNota);
// Gives back the operator's own file-lock entry; always true.
bool uFile(const rt::Value& uArch);
// Removes every entry of operator cOper, when the data directory holds lock.cdx.
void acLock(std::string_view cOper, std::string_view cNota);

// The texts of the warnings (Windows-1252).
extern const char* const kUnlockFailed;

}  // namespace px::locking
