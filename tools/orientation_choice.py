#!/usr/bin/env python3
"""Chooses the settings of the orientation-pair energy on training families
only. The training chains are split into five folds by family
(tools/orientation_folds.py); for every reference and pseudocount asked
for, a table is fitted on four folds (cgtrain --write-orientation, chains
prepared with the seven-term tables of --tables) and measured on decoys of
NATIVES chains of the fifth (build/extended_discrimination, decoys as in the
validation, drawn from the held-out fold). The figures of the five folds
are pooled, natives weighted alike, for every weight w of
extended_total = total + w x orientation.

The rule: for each setting, w is the one with the most negative template
Spearman(E, TM) among the weights whose near-native natives first is not
below that of the seven terms alone (w = 0); of the settings, the one whose
chosen w gives the most negative Spearman.

With --seven-terms-per-fold the seven-term tables of each fold are also
made without the held-out fold (cgtrain as tools/make_energydata.sh runs
it, on the other four folds), so that the held-out natives are unseen by
every table, as validation natives are; otherwise the committed tables
(--tables), counted on all training chains, score every fold.

Usage: tools/orientation_choice.py [--tables energydata] [--natives 60]
    [--references orientation pooled] [--pseudocounts 5 20 80] [--work DIR]
    [--seven-terms-per-fold]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

LINE = re.compile(r"^w (\S+)\s+near-native first\s+(\S+) %\s+Z\s+(\S+)\s+n (\d+) \| template first\s+(\S+) %\s+Z\s+(\S+)"
                  r"\s+rho\(E,TM\)\s+(\S+)\s+loss (\S+)\s+n (\d+) \| threading first\s+(\S+) % \| perturbed first\s+(\S+) %")


def pooled(outputs):
    """Per w: near-native first, Z; template first, Z, rho, loss; threading, perturbed first (pooled)."""
    sums = {}
    for text in outputs:
        for line in text.splitlines():
            m = LINE.match(line)
            if not m:
                continue
            w = float(m.group(1))
            nn, nt = int(m.group(4)), int(m.group(9))
            v = [float(m.group(k)) for k in (2, 3, 5, 6, 7, 8, 10, 11)]
            s = sums.setdefault(w, [0.0] * 8 + [0, 0])
            for k, weight in enumerate((nn, nn, nt, nt, nt, nt, nn, nn)):
                s[k] += v[k] * weight
            s[8] += nn
            s[9] += nt
    out = {}
    for w, s in sums.items():
        nn, nt = s[8], s[9]
        out[w] = [s[0] / nn, s[1] / nn, s[2] / nt, s[3] / nt, s[4] / nt, s[5] / nt, s[6] / nn, s[7] / nn, nn, nt]
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--tables", default=os.path.join(root, "energydata"))
    p.add_argument("--build", default=os.path.join(root, "build"))
    p.add_argument("--natives", type=int, default=60)
    p.add_argument("--references", nargs="+", default=["orientation", "pooled"])
    p.add_argument("--pseudocounts", nargs="+", default=["5", "20", "80"])
    p.add_argument("--work", default=os.path.join(root, "build", "orientation-choice"))
    p.add_argument("--seven-terms-per-fold", action="store_true",
                   help="fit the seven-term tables of each fold without it too (about 3 CPU minutes a fold)")
    args = p.parse_args()
    data = os.path.join(args.build, "training-data")
    subprocess.run([os.path.join(here, "split_training.sh"), data], check=True, stdout=subprocess.DEVNULL)
    folds = os.path.join(args.work, "folds")
    subprocess.run([sys.executable, os.path.join(here, "orientation_folds.py"), os.path.join(data, "train.txt"),
                    os.path.join(data, "families.tsv"), folds], check=True)
    best = None
    for ref in args.references:
        for pc in args.pseudocounts:
            outputs = []
            for k in range(5):
                d = os.path.join(args.work, f"{ref}-{pc}", str(k))
                os.makedirs(d, exist_ok=True)
                if args.seven_terms_per_fold:
                    # The tables of tools/make_energydata.sh, counted and refined without fold k.
                    with open(os.path.join(folds, f"rest{k}.txt")) as names:
                        subprocess.run([os.path.join(args.build, "cgtrain"), "--out", d, "--fullatom",
                                        os.path.join(data, "fullatom"), "--refine", "600", "--refine-step", "0.075",
                                        "--families", os.path.join(data, "families.tsv")],
                                       stdin=names, check=True, stderr=subprocess.DEVNULL)
                else:
                    for f in os.listdir(args.tables):
                        if f.endswith(".dat"):
                            shutil.copy(os.path.join(args.tables, f), d)
                with open(os.path.join(folds, f"rest{k}.txt")) as names:
                    subprocess.run([os.path.join(args.build, "cgtrain"), "--out", d, "--write-orientation",
                                    "--orientation-pseudocount", pc, "--orientation-reference", ref],
                                   stdin=names, check=True, stderr=subprocess.DEVNULL)
                with open(os.path.join(folds, f"fold{k}.txt")) as names:
                    text = subprocess.run([os.path.join(args.build, "extended_discrimination"), d, str(args.natives)],
                                          stdin=names, check=True, capture_output=True, text=True).stdout
                with open(os.path.join(d, "figures.txt"), "w") as f:
                    f.write(text)
                outputs.append(text)
            fig = pooled(outputs)
            base = fig[0.0]
            print(f"reference {ref}, pseudocount {pc}: {fig[0.0][8]} near-native / {fig[0.0][9]} template natives")
            print("  w       near-native first / Z | template first / Z / rho(E,TM) / loss | threading | perturbed")
            chosen = 0.0
            for w in sorted(fig):
                f = fig[w]
                print("  %-6g  %5.1f %% / %4.2f | %5.1f %% / %4.2f / %6.3f / %5.3f | %5.1f %% | %5.1f %%"
                      % (w, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]))
                if f[0] >= base[0] and f[4] < fig[chosen][4]:
                    chosen = w
            print(f"  chosen w {chosen}: template rho {fig[chosen][4]:.3f} (seven terms {base[4]:.3f})")
            sys.stdout.flush()
            if best is None or fig[chosen][4] < best[0]:
                best = (fig[chosen][4], ref, pc, chosen)
    print(f"chosen: reference {best[1]}, pseudocount {best[2]}, w {best[3]} (template rho {best[0]:.3f})")


if __name__ == "__main__":
    main()
