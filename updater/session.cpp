/*
 * Builds the session from the start context, then turns it into a decision and into the lines of
 * upvesk.log. Everything here after readSession reads only the Session that readSession returns.
 * Its main, lower-cased, is used for comparison and display, and its mainDir, as named, is used
 * for file access.
 */
#include "updater/session.h"

#include "platform/runtime/datetime.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "updater/logline.h"

namespace px::upd {

Session readSession(const StartContext& context) {
  Session s;
  s.p = splitParameters(parameterText(context.commandLine, context.rule));
  s.main = rt::lower(context.executableDirectory);
  s.mainDir = context.executableDirectory;
  return s;
}

Decision decide(const Session& s) {
  // Loc followed by "*" must match some file, so an empty or absent local directory gives Invalid.
  if (s.p.loc.empty() || !rt::fileSystem().exists(s.p.loc + "*")) return Decision::Invalid;
  // Example: Lic 140722 over Old 140301 is Due. Lic "0140722" over Old 140722 has equal values and
  // is NotDue.
  bool due = s.p.loc != s.main && rt::val(s.p.lic).asNumber() > rt::val(s.p.old).asNumber();
  return due ? Decision::Due : Decision::NotDue;
}

void LogG(const Session& s, std::string_view, std::string_view text) {
  const rt::LocalTime now = rt::now();  // one reading: the date and time of one moment
  std::string line = "[";
  line += rt::dateText(rt::dateOf(now));
  line += "-";
  line += rt::timeText(now);
  line += "] - ";
  line += text;
  writeLogLine(s.mainDir + "upvesk", line);
}

std::string lineHead(const Session& s, std::string_view head) {
  return std::string(head) + " [" + s.p.tagA + ":" + s.p.tagB + "]";
}

namespace {
std::string startLine(const Session& s, std::string_view what) {
  return lineHead(s, s.p.lic) + " " + std::string(what) + " - Loc: " + s.p.loc +
         ", Main:" + s.main + ", Lic:" + s.p.lic + ", Old:" + s.p.old;
}
}  // namespace

std::string parameterErrorLine(const Session& s) {
  return startLine(s, "parametri");
}

std::string notDueLine(const Session& s) {
  return startLine(s, "stop");
}

}  // namespace px::upd
