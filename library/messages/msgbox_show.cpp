// Shows the six message boxes one after the other as real windows and prints the answers
// on one line, for the driver that presses their keys.
#include <cstdio>

#include "library/messages/messages.h"
#include "platform/runtime/numtext.h"

int main() {
  using px::rt::Value;
  using namespace px::messages;
  const Value none;
  std::string out;
  out += px::rt::toText(warning(none, Value::string("Avviso: \xE0 \xE8 \xF9"))) + " ";  // à è ù
  out += px::rt::toText(warning2(none, Value::string("Continuare? \xE0 \xE8 \xF9"))) + " ";
  out += px::rt::toText(conferma(none, Value::string("Confermi? \xE0 \xE8 \xF9"))) + " ";
  out += px::rt::toText(error(none, Value::string("Errore: \xE0 \xE8 \xF9"))) + " ";
  out += px::rt::toText(stdMsg(none, Value::string("Informazione: \xE0 \xE8 \xF9"))) + " ";
  out += px::rt::toText(noAcro(none));
  std::printf("%s\n", out.c_str());
  return 0;
}
