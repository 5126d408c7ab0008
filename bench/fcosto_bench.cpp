// FCosto per call with ANAGRAFI, TSCONTI and IVA of 100,000 rows against 100 rows: each
// call opens three tables, so opening must not depend on their size. The tables are built
// in a fresh data directory (the data directory's empty tables, filled through the table
// layer: the embedded driver over cDirDati); when they cannot be made there, the benchmark
// says so and is skipped.
//
//   bench_fcosto [directory]   (default: a directory under the system's temporary one)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/frame/settings.h"
#include "library/frame/startup.h"
#include "library/pricing/fcosto.h"
#include "library/tables/datadir.h"
#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "platform/table/table.h"

namespace {

using px::rt::Value;
namespace table = px::table;
namespace fs = std::filesystem;

// The article: a host-like object with fixed fields.
class Article final : public table::Table {
 public:
  std::string text() override { return "ARTICOLO"; }
  bool setOrder(std::string_view) override { return true; }
  bool seek(std::string_view) override { return true; }
  bool locate(const std::function<bool()>&) override { return true; }
  void orderScope(int, std::string_view) override {}
  void goTop() override {}
  void skip(int32_t) override {}
  bool eof() override { return false; }
  uint32_t recNo() override { return 1; }
  void goTo(uint32_t) override {}
  Value fieldGet(std::string_view name) override {
    if (name == "COD_IVA") return Value::string("22 ");
    if (name == "ALI_IVA") return Value::number(22);
    if (name == "FORN_PRE") return Value::string(px::rt::padRight("F000001", 30));
    if (name == "COD_M") return Value::string(px::rt::padRight("VITI", 25));
    if (name == "COD_T") return Value::string(px::rt::padRight("INOX", 25));
    if (name == "CODICE") return Value::string(px::rt::padRight("A0000001", 20));
    return Value::number(12.5);
  }
  void fieldPut(std::string_view, const Value&) override {}
  bool append() override { return false; }
  bool deleteRecord() override { return false; }
  void commit() override {}
  void close() override {}
};

std::string code3(int i) {  // 3 printable characters, distinct for 830,584 values
  std::string s(3, '!');
  for (int k = 2; k >= 0; --k, i /= 94)
    s[k] = static_cast<char>('!' + i % 94);
  return s;
}

std::string customer(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "C%07d", i);
  return px::rt::padRight(b, 30);
}

int errors = 0;

// Opens a class writable; nullptr when the layer could not open it.
table::TablePtr writable(const char* cls, bool fourArgs) {
  int before = errors;
  table::TablePtr t = table::openTable(cls, table::OpenMode{false, false, fourArgs ? 2 : 1});
  if (errors != before) return nullptr;
  return t;
}

void put(table::Table& t, const char* field, Value v) {
  t.fieldPut(field, v);
}

bool build(const fs::path& dir, int rows) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  px::frame::settings().cDirDati = dir.string() + std::string(1, fs::path::preferred_separator);
  try {
    px::tables::createDataDirectory(px::frame::settings().cDirDati, false);
  } catch (const std::exception&) {
    return false;
  }
  auto anagrafi = writable("ANAGRAFI", false);
  auto iva = writable("IVA", false);
  auto tsconti = writable("TSCONTI", true);
  if (!anagrafi || !iva || !tsconti) return false;
  for (int i = 0; i < rows; ++i) {
    if (!anagrafi->append() || !iva->append() || !tsconti->append()) return false;
    put(*anagrafi, "NOME", Value::string(customer(i)));
    put(*anagrafi, "COD_IVA", Value::string(code3(i)));
    put(*anagrafi, "LISTINO", Value::string("1"));
    put(*anagrafi, "SCONTO", Value::number(5));
    put(*iva, "COD_IVA", Value::string(code3(i)));
    put(*iva, "ALIQUOTA", Value::number(i % 23));
    put(*tsconti, "TIPO", Value::string("C"));
    put(*tsconti, "CODICE", Value::string(customer(i)));
    put(*tsconti, "COD_T", Value::string(px::rt::padRight("INOX", 25)));
    put(*tsconti, "SCONTO", Value::string("10"));
    put(*tsconti, "NSCONTO", Value::number(i % 3 == 0 ? 10 : 0));
  }
  for (auto* t : {anagrafi.get(), iva.get(), tsconti.get()}) {
    t->commit();
    t->close();
  }
  return true;
}

// Microseconds per call of a block of calls, for customers spread over the whole table
// (the block's first call takes up where the previous block of that size stopped).
double perCall(const fs::path& dir, int rows, int calls, int& next) {
  px::frame::settings().cDirDati = dir.string() + std::string(1, fs::path::preferred_separator);
  Value article = Value::object(std::make_shared<Article>());
  double sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i, ++next) {
    // As the export answers: the evaluation and its array for the host.
    Value r = px::pricing::fcosto(article, customer(static_cast<int>((next * 7919LL) % rows)), "V")
                  .toValue();
    sum += r.asArray()->at(3).asNumber();
  }
  double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      calls;
  if (sum < 0) std::printf("?");
  return us;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "px_bench_fcosto";
  px::rt::setErrorHandler([](const px::rt::ErrorInfo&) { ++errors; });
  px::frame::ensureStarted();
  px::frame::settings().lSconti = true;
  std::printf("FCosto benchmark: ANAGRAFI, TSCONTI and IVA of 100 and of 100,000 rows\n");
  const int small = 100, large = 100000;
  if (!build(base / "small", small) || !build(base / "large", large)) {
    std::printf("  skipped: no table driver could create and open the tables in %s\n",
                base.string().c_str());
    fs::remove_all(base);
    return 0;
  }
  // Small blocks of the two sizes alternate (the first of each pair alternating too), so
  // that the machine's other work weighs on both alike; the median block of each size
  // counts, the best is shown beside it.
  const int blocks = 40, block = 100;
  std::vector<double> a, b;
  int nextSmall = 0, nextLarge = 0;
  perCall(base / "small", small, block, nextSmall);  // warm-up
  perCall(base / "large", large, block, nextLarge);
  for (int i = 0; i < blocks; ++i) {
    if (i % 2) a.push_back(perCall(base / "small", small, block, nextSmall));
    b.push_back(perCall(base / "large", large, block, nextLarge));
    if (i % 2 == 0) a.push_back(perCall(base / "small", small, block, nextSmall));
  }
  double ma = median(a), mb = median(b);
  double ba = *std::min_element(a.begin(), a.end()), bb = *std::min_element(b.begin(), b.end());
  std::printf("  %d blocks of %d calls of each size, alternating\n", blocks, block);
  std::printf("  %6d rows: %8.1f us per call (median block), best %8.1f\n", small, ma, ba);
  std::printf("  %6d rows: %8.1f us per call (median block), best %8.1f  (%.2fx, best %.2fx)\n",
              large, mb, bb, mb / ma, bb / ba);
  std::printf("  goal: at most 1.5x: %s\n", mb <= 1.5 * ma ? "met" : "NOT met");
  std::printf("  errors reported: %d\n", errors);
  fs::remove_all(base);
  return 0;
}
