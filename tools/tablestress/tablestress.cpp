// The table stress: several processes append, delete and seek in one table with the lock
// register's layout (F, N, U; tag LOCK on LEFT(F,8)+N+U) at the same time, appends taking
// the place of deleted records as the register's do. Each worker journals a change once
// it is committed; the check then compares the table with the journals and checks the
// table against its index. A worker writes its intent ("? A n", "? D n") before each change
// and the change once committed ("A n", "D n"): a worker killed in the middle of a change
// leaves that change done or not, and the check accepts either.
//   tablestress work <lock.dbf> <worker> <operations> <journal> [noreuse]
//   tablestress check <lock.dbf> <journal>...
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"

namespace {

using px::table::dbf::DbfTable;

std::string owner(int worker) {
  return "W" + std::to_string(worker);
}
std::string keyOf(int worker, long n) {
  return px::rt::padRight(owner(worker), 8) + px::rt::padRight(std::to_string(n), 10) +
         px::rt::padRight("STRESS", 20);
}

int work(const std::string& path, int worker, long operations, const std::string& journal,
         bool reuse) {
  auto t = DbfTable::open(path, {});
  t->setReuseDeleted(reuse);
  if (!t->setOrder("LOCK")) {
    std::fprintf(stderr, "tablestress: %s has no tag LOCK\n", path.c_str());
    return 1;
  }
  auto j = px::rt::fileSystem().open(journal, px::rt::OpenOptions::createNew());
  if (!j) {
    std::fprintf(stderr, "tablestress: cannot write %s\n", journal.c_str());
    return 1;
  }
  std::mt19937 rng(static_cast<unsigned>(worker) * 7919u + 1u);
  std::vector<long> mine;  // my live records, by N
  long next = 0, appends = 0, deletes = 0, seeks = 0, lost = 0;
  for (long op = 0; op < operations; ++op) {
    unsigned r = rng() % 10;
    if (r < 5 || mine.empty()) {
      long n = ++next;
      px::rt::writeLine(*j, "? A " + std::to_string(n));
      if (!t->append()) {
        std::fprintf(stderr, "tablestress %d: append failed\n", worker);
        return 1;
      }
      t->fieldPut("F", px::rt::Value::string(owner(worker)));
      t->fieldPut("N", px::rt::Value::string(std::to_string(n)));
      t->fieldPut("U", px::rt::Value::string("STRESS"));
      t->commit();
      px::rt::writeLine(*j, "A " + std::to_string(n));
      mine.push_back(n);
      ++appends;
    } else if (r < 8) {
      size_t i = rng() % mine.size();
      long n = mine[i];
      if (!t->seek(keyOf(worker, n))) {
        std::fprintf(stderr, "tablestress %d: committed record %ld not found\n", worker, n);
        ++lost;
        continue;
      }
      px::rt::writeLine(*j, "? D " + std::to_string(n));
      if (!t->deleteRecord()) {
        std::fprintf(stderr, "tablestress %d: delete of %ld failed\n", worker, n);
        return 1;
      }
      t->commit();
      px::rt::writeLine(*j, "D " + std::to_string(n));
      mine[i] = mine.back();
      mine.pop_back();
      ++deletes;
    } else {
      // Another worker's entries, walked in key order a few steps.
      int other = static_cast<int>(rng() % 8);
      t->seek(px::rt::padRight(owner(other), 8));
      std::string prev;
      for (int s = 0; s < 5 && !t->eof(); ++s, t->skip()) {
        std::string k = std::string(px::rt::trimRight(t->fieldGet("F").asString()));
        if (k.empty()) break;
        prev = k;
      }
      ++seeks;
    }
  }
  for (long n : mine)
    if (!t->seek(keyOf(worker, n))) ++lost;
  t->close();
  std::printf("worker %d: %ld appends, %ld deletes, %ld seeks, %ld committed records lost\n",
              worker, appends, deletes, seeks, lost);
  return lost ? 1 : 0;
}

int check(const std::string& path, const std::vector<std::string>& journals) {
  // What the journals say is live, by owner and N.
  std::set<std::pair<std::string, std::string>> want, either;
  long appends = 0, deletes = 0;
  for (size_t w = 0; w < journals.size(); ++w) {
    auto f = px::rt::fileSystem().open(journals[w], px::rt::OpenOptions{});
    if (!f) {
      if (!px::rt::fileSystem().exists(journals[w])) continue;  // killed before it began
      std::fprintf(stderr, "tablestress: cannot read %s\n", journals[w].c_str());
      return 1;
    }
    px::rt::LineReader in(*f);
    std::string line, intent;
    while (in.readLine(line)) {
      if (line.size() < 3) continue;
      if (line[0] == '?') {
        intent = line.substr(2);
        continue;
      }
      intent.clear();
      std::pair<std::string, std::string> k{owner(static_cast<int>(w)), line.substr(2)};
      if (line[0] == 'A')
        want.insert(k), ++appends;
      else
        want.erase(k), ++deletes;
    }
    // A change begun and not journaled as done: its worker was killed; done or not.
    if (intent.size() >= 3) either.insert({owner(static_cast<int>(w)), intent.substr(2)});
  }
  auto t = DbfTable::open(path, {.readOnly = true});
  std::set<std::pair<std::string, std::string>> have;
  long duplicates = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::pair<std::string, std::string> k{
        std::string(px::rt::trimRight(t->fieldGet("F").asString())),
        std::string(px::rt::trimRight(t->fieldGet("N").asString()))};
    if (!have.insert(k).second) ++duplicates;
  }
  long missing = 0, extra = 0;
  for (auto& k : want)
    if (!have.count(k) && !either.count(k)) ++missing;
  for (auto& k : have)
    if (!want.count(k) && !either.count(k)) ++extra;
  px::table::dbf::CheckReport r = px::table::dbf::checkTable(*t);
  std::printf(
      "journals: %ld appends, %ld deletes, %zu live; table: %u records (%u deleted), %zu live;"
      " missing %ld, unexpected %ld, twice %ld; %zu changes cut short; index %s\n",
      appends, deletes, want.size(), r.records, r.deleted, have.size(), missing, extra, duplicates,
      either.size(), r.ok() ? "consistent" : "INCONSISTENT");
  for (auto& f : r.faults)
    std::printf("  fault: %s\n", f.c_str());
  return missing == 0 && extra == 0 && duplicates == 0 && r.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if ((a.size() == 5 || (a.size() == 6 && a[5] == "noreuse")) && a[0] == "work")
      return work(a[1], std::stoi(a[2]), std::stol(a[3]), a[4], a.size() == 5);
    if (a.size() >= 3 && a[0] == "check")
      return check(a[1], std::vector<std::string>(a.begin() + 2, a.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tablestress: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: tablestress work <lock.dbf> <worker> <operations> <journal> [noreuse]\n"
               "       tablestress check <lock.dbf> <journal>...\n");
  return 2;
}
