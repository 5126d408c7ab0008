// A contender of the lock register: one operator that locks and unlocks the records and
// the file of one table of a shared data directory, many times, as a workstation would.
// Several of these run at once against one data directory.
//
//   lockcontend <data directory> <operator> <attempts> <markers directory>
//
// The proof that no two ever hold the same record or file is independent of the register:
// a process that is granted a record creates the file "rec-<n>" in the markers directory
// with an exclusive create, and one granted the whole file creates "file"; a create that
// finds the marker there, or a record holder that finds "file" (or a file holder that
// finds any "rec-" marker), is a double grant. Prints one line of counts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/pelmarx.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace {

uint32_t current = 1;
PxValue* PELMARX_CALL tableText(void*) {
  return px_value_string("CLIENTI", -1);
}
uint32_t PELMARX_CALL tableRecNo(void*) {
  return current;
}

constexpr int kRecords = 5;

bool createMarker(const std::string& path) {
  return px::rt::fileSystem().open(path, {true, true, false, true, false, true}) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lockcontend <data directory> <operator> <attempts> <markers>\n");
    return 2;
  }
  std::string data = argv[1], op = argv[2], markers = argv[4];
  int attempts = std::atoi(argv[3]);
  auto& fs = px::rt::fileSystem();

  PxValue* settings = px_value_array(12);
  const std::pair<int, const char*> texts[] = {{4, op.c_str()}, {7, data.c_str()}};
  for (auto& [i, t] : texts) {
    PxValue* v = px_value_string(t, -1);
    px_array_set(settings, i, v);
    px_value_free(v);
  }
  InitStd(settings);
  px_value_free(settings);

  PxObjectOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.text = tableText;
  ops.recno = tableRecNo;
  PxObject* table = px_object_new(&ops, nullptr);
  PxValue* designation = px_value_string("CLIENTI", -1);

  srand(static_cast<unsigned>(px::rt::processId()));
  long grants = 0, refusals = 0, doubles = 0, fileGrants = 0;
  for (int i = 0; i < attempts; ++i) {
    if (rand() % 10 == 0) {  // now and then the whole file
      if (!BFile(designation, 1, 0, "contesa")) {
        ++refusals;
        continue;
      }
      ++grants;
      ++fileGrants;
      std::string m = markers + "file";
      bool mine = createMarker(m);
      if (!mine) ++doubles;
      for (int r = 1; r <= kRecords; ++r)
        if (fs.exists(markers + "rec-" + std::to_string(r))) ++doubles;
      px::rt::sleepMilliseconds(2);
      if (mine) fs.remove(m);
      UFile(designation);
      continue;
    }
    uint32_t record = 1 + static_cast<uint32_t>(rand() % kRecords);
    PxValue* holder = BRec(table, record, 1, "contesa");
    int32_t len = 0;
    px_value_get_string(holder, &len);
    px_value_free(holder);
    // An empty answer is a grant. A name is a refusal, or a grant after a wait (which
    // answers the holder seen earlier): such a lock is given back at once, unchecked.
    if (len != 0) {
      ++refusals;
      URec(table, record);
      continue;
    }
    ++grants;
    std::string m = markers + "rec-" + std::to_string(record);
    bool mine = createMarker(m);
    if (!mine) ++doubles;
    if (fs.exists(markers + "file")) ++doubles;
    px::rt::sleepMilliseconds(1);
    if (mine) fs.remove(m);
    URec(table, record);
  }
  px_value_free(designation);
  px_object_free(table);
  std::printf("lockcontend %s: attempts %d grants %ld (files %ld) refusals %ld doubles %ld\n",
              op.c_str(), attempts, grants, fileGrants, refusals, doubles);
  return doubles == 0 ? 0 : 1;
}
