#!/usr/bin/env python3
"""Where the relaxed native loses to its own dynamics snapshots, term by term.

For each native of a part of decoys/relaxed/, the native_md snapshot with
the lowest seven-term total is set against the relaxed native; for every
term of `cgscore --format tsv --extended`, prints in how many natives it is
lower for the snapshot (favours it) and the mean of snapshot minus native.

Usage: relaxed_term_losses.py [--part validation] [--decoys DIR]
                              [--cgscore BIN] [--data-dir DIR]
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import relaxed_figures  # noqa: E402

TERMS = ("pairwise", "sas", "hbond", "short_range", "three_body", "packing", "triplet", "total", "orientation",
         "extended_total")


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--part", default="validation")
    p.add_argument("--decoys", default=os.path.join(root, "decoys", "relaxed"))
    p.add_argument("--cgscore", default=os.path.join(root, "build", "cgscore"))
    p.add_argument("--data-dir", default=os.path.join(root, "energydata"))
    args = p.parse_args()
    sets = relaxed_figures.read_sets(os.path.join(args.decoys, args.part))
    energy = relaxed_figures.cgscore_energies(sets, args.cgscore, args.data_dir, TERMS)
    differences = {t: [] for t in TERMS}
    for rows in sets.values():
        native = [r["id"] for r in rows if r["kind"] == "native_relaxed"]
        snapshots = [r["id"] for r in rows if r["kind"] == "native_md"]
        if not native or not snapshots:
            continue
        lowest = min(snapshots, key=lambda s: energy["total"][s])
        for t in TERMS:
            differences[t].append(energy[t][lowest] - energy[t][native[0]])
    n = len(differences["total"])
    print(f"{args.part}: {n} natives, the lowest-total snapshot against the relaxed native")
    print("term             favours the snapshot   mean snapshot - native")
    for t in TERMS:
        d = differences[t]
        print(f"{t:16s} {sum(x < 0 for x in d):6d} of {n:<3d}           {statistics.mean(d) if d else float('nan'):+8.2f}")


if __name__ == "__main__":
    main()
