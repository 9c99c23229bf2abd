#!/usr/bin/env python3
"""The committed relaxed decoy files hold what their README says.

Every decoys/relaxed/<part>/<chain>.tsv.xz: the header; unique ids; one
native row at TM-score 1; one sequence for all rows and 3 coordinates per
residue in every row; kinds and labels in range; the chain in that part of
tools/training_families.tsv. The C-alpha RMSD of two rows per file (the
first and the last) is measured again with `cgtool rmsd --fit` against the
native row and must match the label.

Usage: check_relaxed_files.py SOURCE_DIR CGTOOL WORK_DIR
"""
import glob
import lzma
import os
import subprocess
import sys

HEADER = ["id", "kind", "seed", "tm", "gdt_ts", "rmsd", "label", "openmm_kj_mol", "sequence", "ca"]
KINDS = {"native", "native_relaxed", "native_md", "template_relaxed", "template_md"}
THREE = {"G": "GLY", "A": "ALA", "V": "VAL", "I": "ILE", "L": "LEU", "S": "SER", "T": "THR", "D": "ASP",
         "N": "ASN", "E": "GLU", "Q": "GLN", "K": "LYS", "R": "ARG", "C": "CYS", "M": "MET", "F": "PHE",
         "Y": "TYR", "W": "TRP", "H": "HIS", "P": "PRO"}


def write_ca(path, seq, coords):
    with open(path, "w") as f:
        for i, a in enumerate(seq):
            x, y, z = coords[3 * i:3 * i + 3]
            f.write("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n"
                    % (i + 1, THREE[a], i + 1, x, y, z))
        f.write("END\n")


def main():
    source, cgtool, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    part_of = {}
    with open(os.path.join(source, "tools", "training_families.tsv")) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(cols) >= 3:
                part_of[cols[0][:-4]] = cols[2]
    files = sorted(glob.glob(os.path.join(source, "decoys", "relaxed", "*", "*.tsv.xz")))
    if not files:
        print("no relaxed decoy files")
        return 0
    errors, rows_seen = [], 0
    for path in files:
        part = os.path.basename(os.path.dirname(path))
        chain = os.path.basename(path)[:-len(".tsv.xz")]
        where = f"{part}/{chain}"
        if part_of.get(chain) != part:
            errors.append(f"{where}: not in the {part} part of training_families.tsv")
        with lzma.open(path, "rt") as f:
            lines = f.read().splitlines()
        if lines[0].split("\t") != HEADER:
            errors.append(f"{where}: header {lines[0][:80]}")
            continue
        rows = [dict(zip(HEADER, line.split("\t"))) for line in lines[1:]]
        rows_seen += len(rows)
        ids = [r["id"] for r in rows]
        if len(set(ids)) != len(ids) or any(not i.startswith(chain + "/") for i in ids):
            errors.append(f"{where}: ids not unique or not of this chain")
        natives = [r for r in rows if r["kind"] == "native"]
        if len(natives) != 1 or float(natives[0]["tm"]) != 1.0 or float(natives[0]["rmsd"]) != 0.0:
            errors.append(f"{where}: not one native row at TM-score 1")
            continue
        seq = natives[0]["sequence"]
        for r in rows:
            coords = [float(v) for v in r["ca"].split()]
            if r["sequence"] != seq or len(coords) != 3 * len(seq):
                errors.append(f"{r['id']}: sequence or coordinate count differs")
            if r["kind"] not in KINDS:
                errors.append(f"{r['id']}: kind {r['kind']}")
            tm, gdt, rmsd = float(r["tm"]), float(r["gdt_ts"]), float(r["rmsd"])
            if not (0 < tm <= 1 and 0 < gdt <= 1 and rmsd >= 0):
                errors.append(f"{r['id']}: labels {tm} {gdt} {rmsd}")
            if r["kind"] != "native" and not (r["openmm_kj_mol"] and float(r["openmm_kj_mol"]) < 0):
                errors.append(f"{r['id']}: relaxed structure without a negative OpenMM energy")
        native_pdb = os.path.join(work, "native.pdb")
        write_ca(native_pdb, seq, [float(v) for v in natives[0]["ca"].split()])
        for r in (rows[1], rows[-1]) if len(rows) > 1 else ():
            model_pdb = os.path.join(work, "model.pdb")
            write_ca(model_pdb, seq, [float(v) for v in r["ca"].split()])
            out = subprocess.run([cgtool, "rmsd", "--fit", native_pdb, model_pdb], capture_output=True, text=True,
                                 check=True).stdout
            measured = float(out.split()[-1])
            if abs(measured - float(r["rmsd"])) > 0.01:
                errors.append(f"{r['id']}: RMSD label {r['rmsd']}, cgtool {measured:.3f}")
    for e in errors[:20]:
        print("FAIL:", e)
    print(f"relaxed decoys: {len(files)} files, {rows_seen} rows, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
