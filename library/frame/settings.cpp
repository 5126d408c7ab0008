/*
 * Keeps one process-wide StdSettings and fills it from the host's array: InitStd writes all twelve
 * settings, RinStd the last six. Elements are read one by one straight into the shared record, so
 * a raised error keeps those already stored. A value of the wrong type is converted and reported
 * without stopping the call; only a value that is not an array, or a missing element, stops it.
 */
#include "library/frame/settings.h"

#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"

namespace px::frame {

// Built empty on first use and shared by every reader; tests reset it by assigning a fresh
// StdSettings.
StdSettings& settings() {
  static StdSettings s;
  return s;
}

namespace {

const rt::Array& arrayOf(const rt::Value& v, const char* op) {
  if (!v.asArray())
    rt::raiseError(
        {rt::kErrArg, rt::kSubSettingsNotArray, 0, "BASE", op, "the settings are not an array"});
  return *v.asArray();
}

void mismatch(const char* op, size_t element, const char* wanted, const rt::Value& v) {
  rt::reportError({rt::kErrArg, rt::kSubSettingsShort, 0, "BASE", op,
                   "settings element " + std::to_string(element) + " should be " + wanted +
                       ", is of type " + rt::typeName(v.type())});
}

// For example the integer 42 becomes the text "42".
std::string asText(const rt::Value& v, const char* op, size_t element) {
  if (v.isString()) return v.asString();
  if (v.isNil()) return {};
  mismatch(op, element, "a text", v);
  return std::string(rt::trimBlanks(rt::toText(v)));
}

bool asLogic(const rt::Value& v, const char* op, size_t element) {
  if (v.isLogic()) return v.asLogic();
  if (v.isNil()) return false;
  mismatch(op, element, "a logic value", v);
  if (v.isNumeric()) return v.asNumber() != 0;
  if (v.isString() && !v.asString().empty()) {
    // OR with 0x20 lowercases an ASCII letter, so "Si" and "si" give true and "No" gives false.
    char c = static_cast<char>(v.asString()[0] | 0x20);
    return c == 't' || c == 'y' || c == 's';
  }
  return false;
}

}  // namespace

void initStd(const rt::Value& value) {
  const char* op = "InitStd";
  const rt::Array& a = arrayOf(value, op);
  StdSettings& s = settings();
  s.element1 = asLogic(a.at(1), op, 1);
  s.element2 = asText(a.at(2), op, 2);
  s.element3 = asText(a.at(3), op, 3);
  s.cUtente = asText(a.at(4), op, 4);
  s.cDirLog = asText(a.at(5), op, 5);
  s.cDirLogGen = asText(a.at(6), op, 6);
  s.cDirDati = asText(a.at(7), op, 7);
  s.lDecTipo1 = asLogic(a.at(8), op, 8);
  s.lDecTipo0 = asLogic(a.at(9), op, 9);
  s.cListino = asText(a.at(10), op, 10);
  s.lSconti = asLogic(a.at(11), op, 11);
  s.lIvaInclusa = asLogic(a.at(12), op, 12);
}

// Element 1 here is InitStd's element 7, the data directory.
void rinStd(const rt::Value& value) {
  const char* op = "RinStd";
  const rt::Array& a = arrayOf(value, op);
  StdSettings& s = settings();
  s.cDirDati = asText(a.at(1), op, 1);
  s.lDecTipo1 = asLogic(a.at(2), op, 2);
  s.lDecTipo0 = asLogic(a.at(3), op, 3);
  s.cListino = asText(a.at(4), op, 4);
  s.lSconti = asLogic(a.at(5), op, 5);
  s.lIvaInclusa = asLogic(a.at(6), op, 6);
}

}  // namespace px::frame
