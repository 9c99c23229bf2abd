#!/usr/bin/env python3
"""Fits the factors of the extended energy, extended_total = sum over the
seven weighted terms of f_t x term + w x orientation (+ w_h x half_sphere
with --half-sphere), on decoys of training families only, and measures
them.

The fit ranks natives above their decoys and better decoys above worse
ones: a logistic loss over native/decoy pairs of every decoy kind (those
of near-native models times NEAR_NATIVE) and over decoy/decoy pairs of the
kinds with TM-score labels (weighted by their TM-score difference, times
DECOY_PAIRS), the energy differences of each native's decoys of one kind in
units of their spread under the seven-term total, so that each native and
kind weighs alike. The loss is convex in the eight (nine) factors and is solved
by Newton's method from the seven-term total; the factors are printed
scaled so that the seven average 1 (the ranking does not see the scale).

Inputs: the tables of build/extended_term_table (one row per native and
decoy: the seven weighted terms and the orientation energy) of the five
training folds, each scored with seven-term and orientation tables fitted
without that fold (tools/orientation_choice.py --seven-terms-per-fold
writes them), and the relaxed decoys of decoys/relaxed/train, scored by
cgscore with the tables of their fold (RELAXED: the weight of these sets).
NEAR_NATIVE, DECOY_PAIRS and RELAXED are chosen by cross-validation over
the folds: factors fitted on four folds are measured on the fifth, the
figures pooled. The rule: of the settings whose natives first is not
below that of the seven-term total against near-native models (the
generator's, and the relaxed natives against their dynamics snapshots)
and against the relaxed template models, the one with the most negative
Spearman(E, TM) by --criterion: the generator's template models
(`template`), the relaxed template models (`relaxed`), or the mean of the
two (`both`, the default: the relaxed models are the ones like real
models, and with a few dozen natives their mean alone is noisy). The
chosen setting is then fitted on all five folds and its factors printed;
with --validation they are measured on the validation families.

Usage:
  tools/extended_weights.py --folds DIR --fold-tables TABLES --fold-lists LISTS
      [--validation TABLE [--validation-data-dir energydata]]
      [--half-sphere]
  DIR/fold{0..4}.tsv: extended_term_table output for each held-out fold,
  scored with TABLES/{0..4}; LISTS/fold{0..4}.txt: the chains of each fold.
  The commands that make them are in docs/training.md (Term factors of the
  extended energy).
"""
import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "decoys"))
import relaxed_figures  # noqa: E402

TERMS = ("pairwise", "sas", "hbond", "short_range", "three_body", "packing", "triplet")
COLUMNS = TERMS + ("orientation",)
SEVEN = np.array([1.0] * 7 + [0.0])
ORIENTATION = np.eye(8)[7]


def use_columns(half_sphere):
    """The energies fitted: the seven terms and orientation, and with
    half_sphere the half-sphere energy as a ninth."""
    global COLUMNS, SEVEN, ORIENTATION
    COLUMNS = TERMS + ("orientation",) + (("half_sphere",) if half_sphere else ())
    SEVEN = np.array([1.0] * 7 + [0.0] * (len(COLUMNS) - 7))
    ORIENTATION = np.eye(len(COLUMNS))[7]

# cgscore prints the terms unweighted; these are their default weights (the
# single-precision numbers the scorer uses), which extended_term_table's
# columns already carry.
TERM_WEIGHTS = {"pairwise": 0.30000001192092896, "sas": 2.5, "hbond": 0.30000001192092896,
                "short_range": 0.6000000238418579, "three_body": 0.10000000149011612,
                "packing": 2.700000047683716, "triplet": 0.10000000149011612, "orientation": 1.0,
                "half_sphere": 1.0}
GENERATOR_KINDS = ("near-native", "template", "threading", "perturbed", "shuffled")
RELAXED_KINDS = relaxed_figures.DECOY_KINDS
RANKED_KINDS = ("near-native", "template") + RELAXED_KINDS  # decoy/decoy pairs (TM labels)


class DecoySet:
    """One native (or two: the trace and the relaxed native) and its decoys."""

    def __init__(self, natives, decoys, kinds, tm, relaxed=False):
        self.natives = np.array(natives)
        self.decoys = np.array(decoys)
        self.kinds = np.array(kinds)
        self.tm = np.array(tm)
        self.relaxed = relaxed


def relaxed_native_only(s):
    """The set with its second native alone: the relaxed native, against
    which the relaxed decoys' figures are taken."""
    return DecoySet(s.natives[1:], s.decoys, s.kinds, s.tm, True)


def read_term_table(path):
    sets = {}
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        cols = [header.index(c) for c in COLUMNS]
        for line in f:
            v = line.rstrip("\n").split("\t")
            s = sets.setdefault(v[0], ([], [], [], []))
            x = [float(v[c]) for c in cols]
            if v[1] == "native":
                s[0].append(x)
            else:
                s[1].append(x)
                s[2].append(v[1])
                s[3].append(float(v[2]))
    return [DecoySet(*s) for s in sets.values() if s[0] and len(s[1]) >= 2]


def relaxed_sets(folder, chains, data_dir, cgscore):
    """The relaxed decoy sets of `chains` (names without .pdb), scored by
    cgscore --extended with `data_dir`: natives are the trace and the
    relaxed native."""
    sets = {c: rows for c, rows in relaxed_figures.read_sets(folder).items() if c in chains}
    if not sets:
        return []
    energy = relaxed_figures.cgscore_energies(sets, cgscore, data_dir, COLUMNS)
    out = []
    for rows in sets.values():
        rows = [r for r in rows if all(r["id"] in energy[c] for c in COLUMNS)]
        vec = {r["id"]: [TERM_WEIGHTS[c] * energy[c][r["id"]] for c in COLUMNS] for r in rows}
        natives = [vec[r["id"]] for kind in ("native", "native_relaxed") for r in rows if r["kind"] == kind]
        decoys = [r for r in rows if r["kind"] in RELAXED_KINDS]
        if len(natives) == 2 and len(decoys) >= 2:
            out.append(DecoySet(natives, [vec[r["id"]] for r in decoys], [r["kind"] for r in decoys],
                                [float(r["tm"]) for r in decoys], relaxed=True))
    return out


def pairs(sets, decoy_pairs, relaxed_weight, near_native_weight=1.0):
    """Difference vectors (worse minus better, so that c . d > 0 is right)
    and their weights."""
    diffs, weights = [], []
    for s in sets:
        base = relaxed_weight if s.relaxed else 1.0
        if base == 0.0:
            continue
        for kind in np.unique(s.kinds):
            sel = s.kinds == kind
            x, tm = s.decoys[sel], s.tm[sel]
            if len(x) < 2:
                continue
            spread = np.std(x @ SEVEN)
            if spread <= 0:
                continue
            near = near_native_weight if kind in ("near-native", "native_md") else 1.0
            for native in s.natives:
                diffs.append((x - native) / spread)
                weights.append(np.full(len(x), base * near / (len(x) * len(s.natives))))
            if decoy_pairs > 0 and kind in RANKED_KINDS:
                i, j = np.nonzero(tm[:, None] > tm[None, :] + 0.01)
                if len(i):
                    gap = tm[i] - tm[j]
                    diffs.append((x[j] - x[i]) / spread)
                    weights.append(base * decoy_pairs * gap / gap.sum())
    return np.vstack(diffs), np.concatenate(weights)


def fit(sets, decoy_pairs, relaxed_weight, near_native_weight=1.0, ridge=1e-3):
    d, w = pairs(sets, decoy_pairs, relaxed_weight, near_native_weight)
    w = w / w.sum()
    c = SEVEN.copy()
    scale = np.abs(d @ c).mean()
    c /= scale

    def loss(c):
        m = d @ c
        return (w * np.logaddexp(0.0, -m)).sum() + 0.5 * ridge * (c @ c)

    for _ in range(100):
        m = d @ c
        p = 0.5 * (1.0 - np.tanh(0.5 * m))  # sigma(-m)
        grad = -(d * (w * p)[:, None]).sum(0) + ridge * c
        hess = (d * (w * p * (1 - p))[:, None]).T @ d + ridge * np.eye(len(c))
        step = np.linalg.solve(hess, grad)
        t, before = 1.0, loss(c)
        while loss(c - t * step) > before - 1e-4 * t * (grad @ step) and t > 1e-8:
            t *= 0.5
        c = c - t * step
        if abs(before - loss(c)) < 1e-12:
            break
    # The ranking does not see the scale: the seven factors average 1.
    return c / c[:7].mean()


def spearman(x, y):
    return relaxed_figures.spearman(list(x), list(y))


def figures(sets, c, kinds):
    """first, Z, rho(TM), loss, natives: the native (each native of a set
    counted apart) against the decoys of `kinds`."""
    first = z = rho = loss = 0.0
    n = 0
    for s in sets:
        sel = np.isin(s.kinds, kinds)
        if sel.sum() < 2:
            continue
        e, tm = s.decoys[sel] @ c, s.tm[sel]
        for native in s.natives:
            en = native @ c
            n += 1
            first += en < e.min()
            # Population SD for the generator's sets (as decoy_discrimination),
            # sample SD for the relaxed ones (as relaxed_figures.py).
            sd = e.std(ddof=1 if s.relaxed else 0)
            z += (e.mean() - en) / sd if sd > 0 else 0.0
            rho += spearman(e, tm)
            loss += tm.max() - tm[np.argmin(e)]
    return (first / n, z / n, rho / n, loss / n, n) if n else None


def report(label, sets, c):
    gen = [s for s in sets if not s.relaxed]
    rel = [s for s in sets if s.relaxed]
    out = [label]
    for kind in GENERATOR_KINDS[:2]:
        f = figures(gen, c, (kind,))
        if f:
            out.append("%s %5.1f %% / %4.2f / %5.2f / %.3f" % (kind, 100 * f[0], f[1], f[2], f[3]))
    if rel:
        for kind in ("template_relaxed", "native_md"):
            f = figures([relaxed_native_only(s) for s in rel], c, (kind,))
            if f:
                out.append("%s %5.1f %% / %4.2f / %5.2f / %.3f (%d)" % (kind, 100 * f[0], f[1], f[2], f[3], f[4]))
    print(" | ".join(out))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(HERE)
    p.add_argument("--folds", required=True)
    p.add_argument("--fold-tables", required=True)
    p.add_argument("--fold-lists", required=True, help="DIR/fold{0..4}.txt: the chains of each fold")
    p.add_argument("--relaxed", default=os.path.join(root, "decoys", "relaxed"))
    p.add_argument("--cgscore", default=os.path.join(root, "build", "cgscore"))
    p.add_argument("--decoy-pairs", nargs="+", type=float, default=[0.0, 0.1, 0.2, 0.3, 0.5, 1.0, 2.0, 4.0])
    p.add_argument("--relaxed-weights", nargs="+", type=float, default=[0.0, 4.0, 30.0, 100.0])
    p.add_argument("--near-native-weights", nargs="+", type=float, default=[1.0, 3.0, 10.0, 30.0])
    p.add_argument("--validation", help="extended_term_table output of the validation natives")
    p.add_argument("--validation-data-dir", default=os.path.join(root, "energydata"))
    p.add_argument("--criterion", choices=("template", "relaxed", "both"), default="both",
                   help="the Spearman(E, TM) the rule minimises among the settings that keep natives first")
    p.add_argument("--half-sphere", action="store_true",
                   help="fit the half-sphere energy too (the term tables and fold tables carry its column)")
    args = p.parse_args()
    use_columns(args.half_sphere)

    folds = []
    for k in range(5):
        sets = read_term_table(os.path.join(args.folds, f"fold{k}.tsv"))
        with open(os.path.join(args.fold_lists, f"fold{k}.txt")) as f:
            chains = {os.path.basename(line.strip())[:-4] for line in f if line.strip()}
        sets += relaxed_sets(os.path.join(args.relaxed, "train"), chains,
                             os.path.join(args.fold_tables, str(k)), args.cgscore)
        folds.append(sets)
        print(f"fold {k}: {sum(not s.relaxed for s in sets)} natives, {sum(s.relaxed for s in sets)} relaxed",
              flush=True)

    everything = [s for f in folds for s in f]
    report("seven terms", everything, SEVEN)
    report("total + orientation", everything, SEVEN + ORIENTATION)
    gen_all = [s for s in everything if not s.relaxed]
    rel_all = [relaxed_native_only(s) for s in everything if s.relaxed]
    base_near = figures(gen_all, SEVEN, ("near-native",))[0]
    base_md = figures(rel_all, SEVEN, ("native_md",))[0] if rel_all else 0.0
    base_relaxed = figures(rel_all, SEVEN, ("template_relaxed",))[0] if rel_all else 0.0
    best = None
    for nw in args.near_native_weights:
        for dp in args.decoy_pairs:
            for rw in args.relaxed_weights:
                held = []
                for k in range(5):
                    c = fit([s for j, f in enumerate(folds) if j != k for s in f], dp, rw, nw)
                    held += [(s, c) for s in folds[k]]

                # Figures of the held-out folds, each scored with the factors fitted without it.
                def pooled(kind, relaxed=False):
                    acc, n = np.zeros(4), 0
                    for s, c in held:
                        if s.relaxed != relaxed:
                            continue
                        f = figures([relaxed_native_only(s) if relaxed else s], c, (kind,))
                        if f:
                            acc += np.array(f[:4])
                            n += 1
                    return acc / max(n, 1)

                nn, tp = pooled("near-native"), pooled("template")
                tr, md = pooled("template_relaxed", True), pooled("native_md", True)
                print("near-native %-4g decoy pairs %-4g relaxed %-3g | near-native %5.1f %% / %4.2f | template"
                      " %5.1f %% / %4.2f / %6.3f / %.3f | relaxed template %5.1f %% / %5.2f | native_md %5.1f %%"
                      % (nw, dp, rw, 100 * nn[0], nn[1], 100 * tp[0], tp[1], tp[2], tp[3], 100 * tr[0], tr[2],
                         100 * md[0]), flush=True)
                keeps = (nn[0] >= base_near - 1e-12 and md[0] >= base_md - 1e-12
                         and tr[0] >= base_relaxed - 1e-12)
                rho = {"template": tp[2], "relaxed": tr[2], "both": 0.5 * (tp[2] + tr[2])}[args.criterion]
                if keeps and (best is None or rho < best[0]):
                    best = (rho, nw, dp, rw)
    if best is None:
        print("no setting keeps natives first as the seven terms do")
        return
    c = fit(everything, best[2], best[3], best[1])
    print("chosen: near-native %g, decoy pairs %g, relaxed %g; factors %s"
          % (best[1], best[2], best[3], " ".join("%s %.4f" % t for t in zip(COLUMNS, c))))
    if args.validation:
        val = read_term_table(args.validation)
        names = set(relaxed_figures.read_sets(os.path.join(args.relaxed, "validation")))
        val += relaxed_sets(os.path.join(args.relaxed, "validation"), names, args.validation_data_dir, args.cgscore)
        report("validation, seven terms", val, SEVEN)
        report("validation, total + orientation", val, SEVEN + ORIENTATION)
        report("validation, fitted", val, c)


if __name__ == "__main__":
    main()
