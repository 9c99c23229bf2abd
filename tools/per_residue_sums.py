#!/usr/bin/env python3
"""Checks that the per-residue shares of cgscore --per-residue add up to the
terms and totals of the --format tsv rows, and prints the largest relative
deviation.

Usage: tools/per_residue_sums.py ROWS.tsv RESIDUES.tsv
  (from: cgscore --format tsv --per-residue RESIDUES.tsv ... > ROWS.tsv)
"""
import csv
import sys
from collections import defaultdict



def main(rows_path, residues_path):
    sums = defaultdict(lambda: defaultdict(float))
    residues = 0
    with open(residues_path, newline="") as f:
        reader = csv.DictReader(f, delimiter="\t")
        # The term columns stand between ss and weighted_total, as the scorer names them.
        fields = reader.fieldnames or []
        if "ss" not in fields or "weighted_total" not in fields:
            print(f"{residues_path}: not a per-residue table (no ss or weighted_total column)", file=sys.stderr)
            return 2
        columns = fields[fields.index("ss") + 1:fields.index("weighted_total") + 1]
        for r in reader:
            residues += 1
            for c in columns:
                sums[r["structure"]][c] += float(r[c])
    worst, where, structures = 0.0, "", 0
    with open(rows_path, newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if row["status"] != "ok":
                continue
            structures += 1
            for c in columns:
                total = float(row["total" if c == "weighted_total" else c])
                got = sums[row["name"]][c]
                deviation = abs(got - total) / abs(total) if total != 0 else abs(got)
                if deviation > worst:
                    worst, where = deviation, f"{row['name']} {c}: {got!r} against {total!r}"
    print(f"{structures} structures, {residues} residues: largest relative deviation {worst:.3g}"
          + (f" ({where})" if where else ""))
    return 0 if worst <= 1e-9 else 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
