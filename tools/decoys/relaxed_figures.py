#!/usr/bin/env python3
"""Discrimination figures on the relaxed decoys (decoys/relaxed/<part>/).

Scores every C-alpha trace of the decoy files with cgscore (or, with
--voromqa FULLATOM_DIR, the full-atom models kept by build_relaxed_decoys.py
--keep-fullatom with voronota-voromqa, lower energy = higher VoroMQA score)
and prints per decoy kind, over the natives with decoys of that kind:

  first    natives whose energy is below that of every decoy of the kind
           (the native trace, and apart the relaxed native)
  Z        mean (mean decoy E - native E) / SD of the decoy energies
  rho      mean Spearman correlation of energy with TM-score over the decoys
           (negative is good)
  loss     mean TM-score of the best decoy minus that of the lowest-energy one

Usage:
  tools/decoys/relaxed_figures.py [--part validation] [--cgscore build/cgscore]
      [--data-dir energydata] [--voromqa FULLATOM_DIR]
      [--generator-templates CHAINS_DIR]  (the same natives' template models
      before relaxation, for comparison)
      [--extended]  (cgscore --extended: the figures of the seven-term total,
      of extended_total, of the orientation-pair energy alone and of the
      half-sphere energy alone when the table has it, one table each)
"""
import argparse
import glob
import hashlib
import lzma
import os
import subprocess
import sys
import tempfile

THREE = {"G": "GLY", "A": "ALA", "V": "VAL", "I": "ILE", "L": "LEU", "S": "SER", "T": "THR", "D": "ASP",
         "N": "ASN", "E": "GLU", "Q": "GLN", "K": "LYS", "R": "ARG", "C": "CYS", "M": "MET", "F": "PHE",
         "Y": "TYR", "W": "TRP", "H": "HIS", "P": "PRO"}
DECOY_KINDS = ("template_relaxed", "template_md", "native_md")


def add_generator_templates(sets, chains, part, families, write_decoys, seed=1):
    """Adds per native the generator's template C-alpha models before any
    relaxation (kind template_ca; TM-score from the generator), drawn with
    the seed and pool build_relaxed_decoys.py used."""
    members = []
    with open(families) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(cols) >= 3 and cols[2] == part:
                members.append(cols[0])
    work = tempfile.mkdtemp(prefix="relaxed_figures_gen_")
    pool = os.path.join(work, "pool.txt")
    with open(pool, "w") as f:
        f.writelines(os.path.join(chains, m) + "\n" for m in members)
    for chain, rows in sets.items():
        chain_seed = int(hashlib.sha256(f"{seed}:{chain}".encode()).hexdigest()[:8], 16) & 0x7FFFFFFF
        out = os.path.join(work, chain)
        subprocess.run([write_decoys, os.path.join(chains, chain + ".pdb"), pool, out, str(chain_seed), "template"],
                       check=True, stdout=subprocess.DEVNULL)
        seq = rows[0]["sequence"]
        with open(os.path.join(out, "index.tsv")) as f:
            index = [line.rstrip("\n").split("\t") for line in f][1:]
        for file, _kind, label, tm, rmsd in index:
            xyz = [line[30:54] for line in open(os.path.join(out, file)) if line.startswith("ATOM")]
            ca = " ".join(" ".join(v.split()) for v in xyz)
            rows.append({"id": f"{chain}/ca_{file[:-4]}", "kind": "template_ca", "seed": str(chain_seed), "tm": tm,
                         "gdt_ts": "", "rmsd": rmsd, "label": label, "openmm_kj_mol": "", "sequence": seq, "ca": ca})
    subprocess.run(["rm", "-rf", work], check=True)


def read_sets(folder):
    sets = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.tsv.xz"))):
        with lzma.open(path, "rt") as f:
            lines = f.read().splitlines()
        header = lines[0].split("\t")
        sets[os.path.basename(path)[:-7]] = [dict(zip(header, line.split("\t"))) for line in lines[1:]]
    return sets


def cgscore_energies(sets, cgscore, data_dir, columns=("total",)):
    """Energy of every row, by id, for each of `columns` of cgscore's tsv
    output (with more than the total, cgscore runs with --extended)."""
    work = tempfile.mkdtemp(prefix="relaxed_figures_")
    names = {}
    for rows in sets.values():
        for r in rows:
            path = os.path.join(work, r["id"].replace("/", "__") + ".pdb")
            xyz = [float(v) for v in r["ca"].split()]
            with open(path, "w") as f:
                for i, a in enumerate(r["sequence"]):
                    f.write("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n"
                            % (i + 1, THREE[a], i + 1, *xyz[3 * i:3 * i + 3]))
                f.write("END\n")
            names[path] = r["id"]
    extended = ["--extended"] if tuple(columns) != ("total",) else []
    out = subprocess.run([cgscore, "--format", "tsv", *extended, "--data-dir", data_dir, work], capture_output=True,
                         text=True, check=True).stdout.splitlines()
    header = out[0].split("\t")
    energies = {c: {} for c in columns}
    for line in out[1:]:
        row = dict(zip(header, line.split("\t")))
        if row["status"] == "ok":
            for c in columns:
                if row.get(c):  # half_sphere is empty when the table has no half-sphere block
                    energies[c][names[row["name"]]] = float(row[c])
    subprocess.run(["rm", "-rf", work], check=True)
    return energies if len(columns) > 1 else energies[columns[0]]


def voromqa_energies(sets, fullatom):
    """Minus the VoroMQA global score of every kept full-atom model, by id."""
    energies = {}
    for chain, rows in sets.items():
        for r in rows:
            path = os.path.join(fullatom, chain, r["id"].split("/", 1)[1] + ".pdb")
            if not os.path.exists(path):
                continue
            out = subprocess.run(["voronota-voromqa", "-i", path], capture_output=True, text=True, check=True).stdout
            fields = out.split()
            if len(fields) >= 2:
                energies[r["id"]] = -float(fields[1])
    return energies


def ranks(values):
    order = sorted(range(len(values)), key=lambda i: values[i])
    r = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            r[order[k]] = (i + j) / 2.0
        i = j + 1
    return r


def spearman(x, y):
    rx, ry = ranks(x), ranks(y)
    n = len(x)
    mx, my = sum(rx) / n, sum(ry) / n
    sxy = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sxx = sum((a - mx) ** 2 for a in rx)
    syy = sum((b - my) ** 2 for b in ry)
    return sxy / (sxx * syy) ** 0.5 if sxx > 0 and syy > 0 else 0.0


def figures(sets, energy, kinds, native_kind):
    """first, Z, rho, loss, natives: over the chains with a native of
    native_kind and at least two decoys of the kinds."""
    first = z = rho = loss = 0.0
    count = 0
    for rows in sets.values():
        native = [r for r in rows if r["kind"] == native_kind and r["id"] in energy]
        decoys = [r for r in rows if r["kind"] in kinds and r["id"] in energy]
        if not native or len(decoys) < 2:
            continue
        en = energy[native[0]["id"]]
        e = [energy[r["id"]] for r in decoys]
        tm = [float(r["tm"]) for r in decoys]
        mean = sum(e) / len(e)
        sd = (sum((v - mean) ** 2 for v in e) / (len(e) - 1)) ** 0.5
        count += 1
        first += 1.0 if en < min(e) else 0.0
        z += (mean - en) / sd if sd > 0 else 0.0
        rho += spearman(e, tm)
        loss += max(tm) - tm[e.index(min(e))]
    if count == 0:
        return None
    return first / count, z / count, rho / count, loss / count, count


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--part", default="validation")
    p.add_argument("--decoys", default=os.path.join(root, "decoys", "relaxed"))
    p.add_argument("--cgscore", default=os.path.join(root, "build", "cgscore"))
    p.add_argument("--data-dir", default=os.path.join(root, "energydata"))
    p.add_argument("--voromqa", metavar="FULLATOM_DIR", help="score the kept full-atom models with VoroMQA instead")
    p.add_argument("--generator-templates", metavar="CHAINS_DIR",
                   help="also score the generator's template models before relaxation (kind template_ca)")
    p.add_argument("--write-decoys", default=os.path.join(root, "build", "write_decoys"))
    p.add_argument("--extended", action="store_true",
                   help="cgscore --extended: figures of total, extended_total, orientation alone and"
                        " half_sphere alone (when the table has it)")
    args = p.parse_args()
    sets = read_sets(os.path.join(args.decoys, args.part))
    if not sets:
        sys.exit("no decoy files")
    kinds = list(DECOY_KINDS)
    if args.generator_templates and not args.voromqa:
        add_generator_templates(sets, args.generator_templates, args.part,
                                os.path.join(root, "tools", "training_families.tsv"), args.write_decoys)
        kinds = ["template_ca"] + kinds
    if args.voromqa:
        tables = [("VoroMQA", voromqa_energies(sets, args.voromqa))]
        native_kinds = ("native_relaxed",)
    elif args.extended:
        columns = ("total", "extended_total", "orientation", "half_sphere")
        by_column = cgscore_energies(sets, args.cgscore, args.data_dir, columns)
        tables = [(f"cgscore {args.data_dir} {c}", by_column[c]) for c in columns if by_column[c]]
        native_kinds = ("native", "native_relaxed")
    else:
        tables = [(f"cgscore {args.data_dir}", cgscore_energies(sets, args.cgscore, args.data_dir))]
        native_kinds = ("native", "native_relaxed")
    for scorer, energy in tables:
        print(f"{scorer}, {args.part}: {len(sets)} natives, {len(energy)} structures scored")
        print("%-18s %-16s %8s %7s %7s %7s %5s" % ("decoys", "native", "first", "Z", "rho", "loss", "n"))
        for label, group in [(k, (k,)) for k in kinds] + [("all relaxed", DECOY_KINDS)]:
            for nk in native_kinds:
                f = figures(sets, energy, group, nk)
                if f:
                    print("%-18s %-16s %7.1f%% %7.2f %7.2f %7.3f %5d"
                          % (label, nk, 100 * f[0], f[1], f[2], f[3], f[4]))


if __name__ == "__main__":
    main()
