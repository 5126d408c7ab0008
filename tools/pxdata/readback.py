"""Reads a sample data directory written by pxdata with independent readers: dbfread for
the records, Perl's XBase::Index for the keys of every tag in order. Exit status 0 when
everything matches."""
import subprocess
import sys

import dbfread

d = sys.argv[1].rstrip("/") + "/"
want = {"iva": 4, "anagrafi": 5, "tsconti": 6, "articoli": 4, "conop": 2, "lock": 0}
fail = []
for name, count in want.items():
    t = dbfread.DBF(d + name + ".dbf", encoding="cp1252")
    rows = list(t)
    if t.header.dbversion != 3 or len(rows) != count:
        fail.append(f"{name}: version {t.header.dbversion}, {len(rows)} rows")
iva = {r["COD_IVA"]: r["ALIQUOTA"] for r in dbfread.DBF(d + "iva.dbf")}
if iva != {"22": 22.0, "10": 10.0, "04": 4.0, "N1": 0.0}:
    fail.append(f"iva: {iva}")
art = list(dbfread.DBF(d + "articoli.dbf", encoding="cp1252"))
if art[0]["DESCRIZ"] != "Caff\u00e8 in grani 1 kg" or abs(art[0]["COSTO_ULT"] - 12.3456) > 1e-9:
    fail.append(f"articoli: {art[0]}")
if any(r["DATA"] is None for r in dbfread.DBF(d + "conop.dbf")):
    fail.append("conop: empty dates")

perl = r"""
use XBase::Index;
my ($file, $tag) = @ARGV;
my $i = XBase::Index->new($file, tag => $tag, type => "C") or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $n) = $i->fetch) { print "$k\t$n\n"; }
"""
# Each tag's keys in order, as the records its FOR clause takes give them.
every = lambda r: True
combination = lambda r: not r["ARTICOLO"].strip() and not r["FORN"].strip()
tags = {"tsconti": {"ART": (["TIPO", "CODICE", "ARTICOLO"], every),
                    "CAT": (["TIPO", "CODICE", "COD_M", "COD_T"], combination)},
        "anagrafi": {"NOME": (["NOME"], every)}, "iva": {"COD_IVA": (["COD_IVA"], every)}}
for name, ts in tags.items():
    recs = list(dbfread.DBF(d + name + ".dbf", encoding="cp1252", char_decode_errors="replace"))
    widths = {f.name: f.length for f in dbfread.DBF(d + name + ".dbf").fields}
    for tag, (fields, takes) in ts.items():
        out = subprocess.run(["perl", "-e", perl, d + name + ".cdx", tag], capture_output=True,
                             text=True, encoding="cp1252")
        got = [tuple(l.split("\t")) for l in out.stdout.splitlines()]
        keys = sorted(("".join(r[f].ljust(widths[f]) for f in fields).rstrip(), str(i + 1))
                      for i, r in enumerate(recs) if takes(r))
        got = [(k.rstrip(), n) for k, n in got]
        if out.returncode != 0 or got != keys:
            fail.append(f"{name}.{tag}: {out.stderr.strip()} {got} != {keys}")
print("\n".join(fail) if fail else "all tables and tags read back")
sys.exit(1 if fail else 0)
