"""Interoperability of the table driver with independent readers and writers.

1. A data directory written by our tools (pxdata create --sample, imports of a few
   thousand rows so that the index trees have several levels, Windows-1252 text, numbers
   with decimals, dates, logic values; then the table stress, without reuse, leaving
   deleted records) is read by dbfread (every record, deleted or not) and by Perl's
   XBase::Index (every tag's keys and record numbers, in order), and both are compared
   with what the records give.
2. Tables that python3-dbf creates (dBase III and Visual FoxPro, with a deleted record)
   are read by our driver (pxdata dump) with the values written.

Usage: interop.py <pxdata> <tablestress> <work dir>. Exit status 0 when everything matches.
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import warnings

import dbfread

warnings.simplefilter("ignore")
import dbf  # noqa: E402  (python3-dbf warns on import)

pxdata, stress, work = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
d = os.path.join(work, "data") + "/"
fail = []


def run(*args):
    # pxdata's texts as stored (Windows-1252), whatever the terminal's character set.
    if args[0] == pxdata:
        args = (pxdata, "--cp1252") + args[1:]
    out = subprocess.run(args, capture_output=True)
    if out.returncode != 0:
        fail.append(f"{' '.join(args)}: {out.stderr.decode('cp1252', 'replace').strip()}")
    return out.stdout.decode("cp1252")


def write_csv(name, header, rows):
    path = os.path.join(work, name)
    with open(path, "w", encoding="cp1252", newline="") as f:
        f.write(";".join(header) + "\r\n")
        for r in rows:
            f.write(";".join('"' + str(v).replace('"', '""') + '"' for v in r) + "\r\n")
    return path


# ---- 1. What we write, read by others.
run(pxdata, "create", d, "--sample")
rng = random.Random(3)
words = ["caff\u00e8", "perch\u00e9", "citt\u00e0", "Nicol\u00f2", "pi\u00f9", "zucchero"]
# Article rows and combination rows (supplier, category, type), some segments blank, so
# that the FOR clauses of the combination orders take some rows and leave others.
tsconti = [(rng.choice("CFG"), f"{rng.choice(words)} {rng.randrange(300):03d}",
            "" if i % 5 == 0 else f"F{rng.randrange(40):02d}",
            "" if i % 7 == 0 else rng.choice(words), f"T{rng.randrange(30)}",
            "" if i % 3 == 0 else f"A{i:06d}", "10+5",
            f"{rng.randrange(100)},{rng.randrange(100):02d}")
           for i in range(3000)]
run(pxdata, "import", d, "TSCONTI", write_csv("tsconti.csv", ["TIPO", "CODICE", "FORN", "COD_M",
    "COD_T", "ARTICOLO", "SCONTO", "NSCONTO"], tsconti), "--quiet")
articoli = [(f"B{i:05d}", f"{rng.choice(words)} n. {i}", "22", "22", f"{rng.random() * 1000:.4f}",
             f"{rng.random() * 10:.4f}") for i in range(1500)]
run(pxdata, "import", d, "ARTICOLI", write_csv("articoli.csv", ["CODICE", "DESCRIZ", "COD_IVA",
    "ALI_IVA", "LISTINO1", "COSTO_ULT"], articoli), "--quiet")
conop = [(f"OP{i:03d}", f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}", "08:00:00") for i in range(400)]
run(pxdata, "import", d, "CONOP", write_csv("conop.csv", ["OP", "DATA", "ORA"], conop), "--quiet")
run(stress, "work", d + "lock.dbf", "3", "2500", os.path.join(work, "journal.txt"), "noreuse")

# The keys of each tag, as pieces (field, length) of the records; LOCK's LEFT(F,8).
tags = {
    "iva": {"COD_IVA": [("COD_IVA", 3)]},
    "anagrafi": {"NOME": [("NOME", 30)]},
    "tsconti": {"ART": [("TIPO", 1), ("CODICE", 30), ("ARTICOLO", 20)],
                "FART": [("TIPO", 1), ("CODICE", 30), ("FORN", 30), ("ARTICOLO", 20)],
                "FORN": [("TIPO", 1), ("CODICE", 30), ("FORN", 30), ("COD_M", 25), ("COD_T", 25)],
                "CAT": [("TIPO", 1), ("CODICE", 30), ("COD_M", 25), ("COD_T", 25)],
                "TIPO": [("TIPO", 1), ("CODICE", 30), ("COD_T", 25), ("FORN", 30)]},
    "articoli": {"CODICE": [("CODICE", 20)]},
    "conop": {"OP": [("OP", 20)]},
    "lock": {"LOCK": [("F", 8), ("N", 10), ("U", 20)]},
}
# The FOR clauses of the combination orders: the rows each order takes.
def blank(r, *fields):
    return all(not r[f].strip() for f in fields)
takes = {("tsconti", "FORN"): lambda r: blank(r, "ARTICOLO"),
         ("tsconti", "CAT"): lambda r: blank(r, "ARTICOLO", "FORN"),
         ("tsconti", "TIPO"): lambda r: blank(r, "ARTICOLO", "COD_M")}
perl = r"""
use XBase::Index;
my ($file, $tag) = @ARGV;
my $i = XBase::Index->new($file, tag => $tag, type => "C") or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $n) = $i->fetch) { print "$k\t$n\n"; }
"""
counts = {}
for name, ts in tags.items():
    table = dbfread.DBF(d + name + ".dbf", encoding="cp1252", load=True)
    if table.header.dbversion != 3:
        fail.append(f"{name}: version {table.header.dbversion}")
    live = list(table.records)
    # dbfread lists live and deleted records apart; record numbers follow the file order,
    # which this reads from the raw flags.
    with open(d + name + ".dbf", "rb") as f:
        raw = f.read()
    hdr, reclen = int.from_bytes(raw[8:10], "little"), int.from_bytes(raw[10:12], "little")
    n = int.from_bytes(raw[4:8], "little")
    flags = [raw[hdr + i * reclen] for i in range(n)]
    recnos = [i + 1 for i in range(n) if flags[i] != 0x2A]
    # A deleted record keeps its keys, as in every xBase program.
    every = list(zip(recnos, live)) + list(
        zip([i + 1 for i in range(n) if flags[i] == 0x2A], table.deleted))
    if len(recnos) != len(live) or len(table.deleted) != n - len(live):
        fail.append(f"{name}: dbfread sees {len(live)} live, {len(table.deleted)} deleted")
        continue
    counts[name] = (len(live), len(table.deleted))
    # Our driver's dump of the same table, record by record.
    dump = run(pxdata, "dump", d, name).splitlines()
    fields = dump[0].split("|")[1:]
    ours = {int(line.split("|")[0]): line.split("|")[1:] for line in dump[1:]}
    if sorted(ours) != recnos:
        fail.append(f"{name}: our dump lists other records than dbfread")
    for rec, r in zip(recnos, live):
        mine = ours.get(rec)
        if mine is None:
            continue
        for fname, text in zip(fields, mine):
            v = r[fname]
            if isinstance(v, str):
                ok = v == text.rstrip() or v.rstrip() == text.rstrip()
            elif isinstance(v, bool):
                ok = text == ("T" if v else "F")
            elif isinstance(v, datetime.date):
                ok = text == v.strftime("%Y%m%d")
            elif v is None:  # a blank number or date
                ok = text.strip() == "" or float(text) == 0
            else:
                ok = abs(float(text) - float(v)) < 1e-9
            if not ok:
                fail.append(f"{name} record {rec} {fname}: dbfread {v!r}, ours {text!r}")
                break
    widths = {f.name: f.length for f in table.fields}
    for tag, pieces in ts.items():
        out = subprocess.run(["perl", "-e", perl, d + name + ".cdx", tag], capture_output=True)
        got = [tuple(x.split(b"\t")) for x in out.stdout.splitlines()]
        got = [(k.decode("cp1252").rstrip(), int(n)) for k, n in got]
        want = sorted(("".join(r[f].ljust(widths[f])[:w] for f, w in pieces)
                       .encode("cp1252").rstrip(b" "), rec) for rec, r in every
                      if takes.get((name, tag), lambda r: True)(r))
        want = [(k.decode("cp1252"), rec) for k, rec in want]
        if out.returncode != 0 or got != want:
            bad = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), None)
            fail.append(f"{name}.{tag}: XBase::Index {len(got)} keys, the records {len(want)}; "
                        f"first difference at {bad}: {got[bad:bad + 2] if bad is not None else ''} "
                        f"{want[bad:bad + 2] if bad is not None else ''} {out.stderr.decode().strip()}")
        counts[f"{name}.{tag}"] = len(got)

# ---- 2. What python3-dbf writes, read by us.
rows = [("Caff\u00e8", 12, 3.5, datetime.date(2026, 2, 28), True),
        ("x", -3, -0.125, None, False),
        ("cancellato", 1, 1.0, datetime.date(2000, 1, 1), True),
        ("perch\u00e9", 999999, -9999.999, datetime.date(1999, 12, 31), False)]
for kind in ("db3", "vfp"):
    path = os.path.join(work, f"py_{kind}.dbf")
    t = dbf.Table(path, "NOME C(12); QTA N(6,0); PREZZO N(10,3); GIORNO D; OK L",
                  codepage="cp1252", dbf_type=kind)
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    dbf.delete(t[2])
    t.close()
    dump = run(pxdata, "dump", path).splitlines()
    want = ["RECNO|NOME|QTA|PREZZO|GIORNO|OK"]
    for i, (nome, qta, prezzo, giorno, ok) in enumerate(rows):
        if i == 2:
            continue
        want.append("|".join([str(i + 1), nome.ljust(12), str(qta).rjust(6), f"{prezzo:.3f}",
                              giorno.strftime("%Y%m%d") if giorno else "", "T" if ok else "F"]))
    got = [line.split("|") for line in dump]
    got = ["|".join(g[:2] + [g[2].strip(), g[3].strip()] + g[4:]) for g in got]
    want = ["|".join(w.split("|")[:2] + [w.split("|")[2].strip(), w.split("|")[3].strip()] +
                     w.split("|")[4:]) for w in want]
    if got != want:
        fail.append(f"python3-dbf {kind}: ours {got} != {want}")
    counts[f"python3-dbf {kind}"] = len(got) - 1

print("; ".join(f"{k} {v}" for k, v in counts.items()))
print("\n".join(fail) if fail else "every table and tag read alike by dbfread, XBase::Index and us")
sys.exit(1 if fail else 0)
