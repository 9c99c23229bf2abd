#!/usr/bin/env python3
"""Splits the training chains into five folds by family, for choosing the
orientation-pair energy's settings on training families only: a table fitted
on four folds is measured on the decoys of the fifth (no family on both
sides). Writes DIR/fold{0..4}.txt (the held-out chains) and
DIR/rest{0..4}.txt (the chains the table of that fold is fitted on).

Usage: tools/orientation_folds.py TRAIN_LIST FAMILIES_TSV DIR
"""
import hashlib
import os
import sys


def main():
    train, families, out = sys.argv[1:4]
    family = {}
    with open(families) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(cols) >= 2:
                family[cols[0]] = cols[1]
    names = [line.strip() for line in open(train) if line.strip()]
    fold = {n: int(hashlib.sha256(family[os.path.basename(n)].encode()).hexdigest()[:8], 16) % 5 for n in names}
    os.makedirs(out, exist_ok=True)
    for k in range(5):
        with open(os.path.join(out, f"fold{k}.txt"), "w") as f:
            f.writelines(n + "\n" for n in names if fold[n] == k)
        with open(os.path.join(out, f"rest{k}.txt"), "w") as f:
            f.writelines(n + "\n" for n in names if fold[n] != k)


if __name__ == "__main__":
    main()
