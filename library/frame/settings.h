// The standard settings that the host hands over (InitStd) and partly refreshes (RinStd).
// Empty (texts empty, logic values false) until InitStd.
#pragma once

#include <string>

#include "platform/runtime/value.h"

namespace px::frame {

struct StdSettings {
  bool element1 = false;     // taken and held
  std::string element2;      // taken and held
  std::string element3;      // taken and held
  std::string cUtente;       // the current operator
  std::string cDirLog;       // directory of the logs veskl, veska, veskv
  std::string cDirLogGen;    // directory of the general log vesk
  std::string cDirDati;      // the data directory
  bool lDecTipo1 = false;    // automatic decimals for value type 1
  bool lDecTipo0 = false;    // automatic decimals for value type 0
  std::string cListino;      // taken and held
  bool lSconti = false;      // discount lookup enabled
  bool lIvaInclusa = false;  // price list 1 includes VAT
};

StdSettings& settings();

// InitStd and RinStd over an array value. A missing element raises the array-bound error
// after the elements before it have been stored. An element of another type than its
// setting's is converted (to text by the general conversion; to logic: numbers not 0, and
// texts beginning with T, Y or S) and reported through the error handler; NIL is taken as
// the setting's empty value without a report.
void initStd(const rt::Value& array);
void rinStd(const rt::Value& array);

}  // namespace px::frame
