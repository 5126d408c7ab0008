/*
 * Builds a data directory: it puts a separator at the end of the path, creates the directory when
 * it is missing, and checks that no table of the layouts exists yet. Only then does it create
 * every table, so a refusal leaves no table created. With samples it then fills IVA, ANAGRAFI,
 * ARTICOLI, TSCONTI and CONOP row by row through the dbf driver, and it leaves LOCK empty. Each
 * file is named by the lowercased table name plus ".dbf".
 */
#include "library/tables/datadir.h"

#include "library/tables/layouts.h"

#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_table.h"

namespace px::tables {

namespace dbf = table::dbf;
namespace {

using rt::Value;

using Row = std::vector<std::pair<const char*, Value>>;

// s and n only shorten the Value constructors used in the sample rows.
Value s(const char* t) {
  return Value::string(t);
}
Value n(double x) {
  return Value::number(x);
}

// Each row is appended and then filled field by field, so fields that a row does not name stay as
// append left them. A failed append throws TableError with the path.
void addRows(const std::string& path, const std::vector<Row>& rows) {
  auto t = dbf::DbfTable::open(path, {});
  for (const Row& r : rows) {
    if (!t->append()) throw dbf::TableError("cannot add a row to " + path);
    for (auto& [field, v] : r)
      t->fieldPut(field, v);
  }
  t->close();
}

}  // namespace

void createDataDirectory(const std::string& dirIn, bool samples) {
  std::string dir = dirIn;
  // A path that already ends in a slash or backslash is kept as it is. An empty path stays empty,
  // so the file names are then relative to the current directory.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += rt::pathSeparator();
  // The directory is created only when it is missing, and a failure to create it throws.
  if (!dir.empty() && !rt::fileSystem().isDirectory(dir) && !rt::fileSystem().makeDirectory(dir))
    throw dbf::TableError("cannot create the directory " + dir);
  // For example, path("TSCONTI") gives dir + "tsconti.dbf".
  auto path = [&](const std::string& name) { return dir + rt::lower(name) + ".dbf"; };
  // Every table is checked before any is created, so an existing table stops the call before
  // anything is written.
  for (const TableLayout& t : dataDirectoryLayouts())
    if (rt::fileSystem().exists(path(t.name)))
      throw dbf::TableError("table " + path(t.name) + " exists already");
  // The layouts come from dataDirectoryLayouts, with the key expressions already written from
  // their segments.
  for (const TableLayout& t : dataDirectoryLayouts())
    createTable(path(t.name), t);
  // Without samples every table is left empty.
  if (!samples) return;
  addRows(path("IVA"),
          {{{"COD_IVA", s("22")}, {"DESCRIZ", s("IVA 22%")}, {"ALIQUOTA", n(22)}},
           {{"COD_IVA", s("10")}, {"DESCRIZ", s("IVA 10%")}, {"ALIQUOTA", n(10)}},
           {{"COD_IVA", s("04")}, {"DESCRIZ", s("IVA 4%")}, {"ALIQUOTA", n(4)}},
           {{"COD_IVA", s("N1")}, {"DESCRIZ", s("Escluso art. 15")}, {"ALIQUOTA", n(0)}}});
  // GRUPPO is the group that a sale's second discount pass searches. C003 has no PIVA_N or PIVA,
  // so those fields keep their appended value.
  addRows(path("ANAGRAFI"), {{{"NOME", s("C001")},
                              {"RAGSOC", s("Bar Centrale snc")},
                              {"COD_IVA", s("22")},
                              {"PIVA_N", s("IT")},
                              {"PIVA", s("01234567890")},
                              {"GRUPPO", s("BAR")},
                              {"LISTINO", s("1")},
                              {"SCONTO", n(0)}},
                             {{"NOME", s("C002")},
                              {"RAGSOC", s("Ristorante Al Porto")},
                              {"COD_IVA", s("10")},
                              {"PIVA_N", s("IT")},
                              {"PIVA", s("09876543210")},
                              {"GRUPPO", s("RISTORANTI")},
                              {"LISTINO", s("2")},
                              {"SCONTO", n(5)}},
                             {{"NOME", s("C003")},
                              {"RAGSOC", s("Mario Bianchi")},
                              {"COD_IVA", s("22")},
                              {"GRUPPO", s("PRIVATI")},
                              {"LISTINO", s("3")},
                              {"SCONTO", n(2.5)}},
                             {{"NOME", s("F001")},
                              {"RAGSOC", s("Distribuzione Nord spa")},
                              {"COD_IVA", s("22")},
                              {"PIVA_N", s("IT")},
                              {"PIVA", s("11122233344")},
                              {"GRUPPO", s("INGROSSO")}},
                             {{"NOME", s("F002")},
                              {"RAGSOC", s("Cantina Sociale")},
                              {"COD_IVA", s("22")},
                              {"PIVA_N", s("IT")},
                              {"PIVA", s("55566677788")},
                              {"GRUPPO", s("PRODUTTORI")}}});
  // FORN_PRE, COD_M and COD_T give each article a supplier, category and type that match the
  // TSCONTI sample rows. For example, A003 is F001 PASTA SECCA, the combination of C002's row.
  addRows(path("ARTICOLI"), {{{"CODICE", s("A001")},
                              {"DESCRIZ", s("Caff\xE8 in grani 1 kg")},  // "Caffè"
                              {"COD_IVA", s("22")},
                              {"ALI_IVA", n(22)},
                              {"FORN_PRE", s("F001")},
                              {"COD_M", s("CAFFE")},
                              {"COD_T", s("GRANI")},
                              {"LISTINO1", n(18.5)},
                              {"LISTINO2", n(17.9)},
                              {"LISTINO3", n(21)},
                              {"COSTO_ULT", n(12.3456)},
                              {"VALOR_M", n(12.1)}},
                             {{"CODICE", s("A002")},
                              {"DESCRIZ", s("Vino rosso 0,75 l")},
                              {"COD_IVA", s("22")},
                              {"ALI_IVA", n(22)},
                              {"FORN_PRE", s("F002")},
                              {"COD_M", s("VINI")},
                              {"COD_T", s("ROSSI")},
                              {"LISTINO1", n(6.8)},
                              {"LISTINO2", n(6.2)},
                              {"LISTINO3", n(7.5)},
                              {"COSTO_ULT", n(4.1)},
                              {"VALOR_M", n(4)}},
                             {{"CODICE", s("A003")},
                              {"DESCRIZ", s("Pasta di semola 500 g")},
                              {"COD_IVA", s("04")},
                              {"ALI_IVA", n(4)},
                              {"FORN_PRE", s("F001")},
                              {"COD_M", s("PASTA")},
                              {"COD_T", s("SECCA")},
                              {"LISTINO1", n(1.2)},
                              {"LISTINO2", n(1.1)},
                              {"LISTINO3", n(1.35)},
                              {"COSTO_ULT", n(0.7)},
                              {"VALOR_M", n(0.68)}},
                             {{"CODICE", s("A004")},
                              {"DESCRIZ", s("Olio extravergine 1 l")},
                              {"COD_IVA", s("10")},
                              {"ALI_IVA", n(10)},
                              {"FORN_PRE", s("F002")},
                              {"COD_M", s("OLIO")},
                              {"COD_T", s("EXTRA")},
                              {"LISTINO1", n(9.9)},
                              {"LISTINO2", n(9.5)},
                              {"LISTINO3", n(11)},
                              {"COSTO_ULT", n(6.5)},
                              {"VALOR_M", n(6.4)}}});
  // Discounts of every kind: by article, by supplier and article, by supplier and
  // category, by category, by type, for a customer (C), a supplier (F) and a group (G).
  addRows(path("TSCONTI"), {{{"TIPO", s("C")},
                             {"CODICE", s("C001")},
                             {"ARTICOLO", s("A001")},
                             {"SCONTO", s("10+5")},
                             {"NSCONTO", n(14.5)}},
                            {{"TIPO", s("C")},
                             {"CODICE", s("C001")},
                             {"FORN", s("F002")},
                             {"ARTICOLO", s("A002")},
                             {"SCONTO", s("8")},
                             {"NSCONTO", n(8)}},
                            {{"TIPO", s("C")},
                             {"CODICE", s("C002")},
                             {"FORN", s("F001")},
                             {"COD_M", s("PASTA")},
                             {"COD_T", s("SECCA")},
                             {"SCONTO", s("5")},
                             {"NSCONTO", n(5)}},
                            {{"TIPO", s("G")},
                             {"CODICE", s("RISTORANTI")},
                             {"COD_M", s("VINI")},
                             {"SCONTO", s("12")},
                             {"NSCONTO", n(12)}},
                            {{"TIPO", s("G")},
                             {"CODICE", s("BAR")},
                             {"COD_T", s("GRANI")},
                             {"SCONTO", s("3")},
                             {"NSCONTO", n(3)}},
                            {{"TIPO", s("F")},
                             {"CODICE", s("F001")},
                             {"FORN", s("F001")},  // a purchase seeks the supplier's own rows
                             {"ARTICOLO", s("A003")},
                             {"SCONTO", s("20+10")},
                             {"NSCONTO", n(28)}}});
  // The date is taken once, so both CONOP rows carry the same day.
  rt::Date today = rt::today();
  addRows(path("CONOP"),
          {{{"OP", s("ROSSI")}, {"DATA", Value::date(today)}, {"ORA", s("08:30:00")}},
           {{"OP", s("BIANCHI")}, {"DATA", Value::date(today)}, {"ORA", s("09:15:00")}}});
}

}  // namespace px::tables
