#!/usr/bin/env python3
"""Which CATH domains of ../shared/domains may join the training side of the split.

Reads the family table of the training chains (tools/training_families.tsv)
and a family table of the training chains and the domains clustered
together (cgtrain --write-families on both lists). A domain whose combined
family holds a validation chain stays out: it is a relative of a chain the
validation measures on. Every other domain joins the training side, in the
original family of a training chain it is linked with (so the refinement's
held-out families stay whole), or alone in its own family.

Usage: domains_for_training.py TRAINING_FAMILIES COMBINED_FAMILIES DOMAIN_DIR OUT_PREFIX
Writes OUT_PREFIX.families.tsv (the training table followed by the domains
that join) and OUT_PREFIX.train.txt (paths of the domains that join).
"""
import sys


def read_table(path):
    rows = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, family, part = line.rstrip("\n").split("\t")
            rows[name] = (family, part)
    return rows


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    training_path, combined_path, domain_dir, prefix = sys.argv[1:]
    training = read_table(training_path)
    combined = read_table(combined_path)
    members = {}
    for name, (family, _) in combined.items():
        members.setdefault(family, []).append(name)
    joined, left_out, linked = [], 0, 0
    for name in sorted(combined):
        if name in training:
            continue
        relatives = members[combined[name][0]]
        if any(training.get(m, ("", ""))[1] == "validation" for m in relatives):
            left_out += 1
            continue
        chains = sorted(m for m in relatives if m in training)
        linked += bool(chains)
        joined.append((name, training[chains[0]][0] if chains else combined[name][0]))
    with open(training_path) as f, open(prefix + ".families.tsv", "w") as out:
        out.write(f.read())
        out.writelines(f"{name}\t{family}\ttrain\n" for name, family in joined)
    with open(prefix + ".train.txt", "w") as out:
        out.writelines(f"{domain_dir.rstrip('/')}/{name}\n" for name, _ in joined)
    print(f"domains: {len(joined)} join the training side ({linked} linked to a training family), "
          f"{left_out} share a family with a validation chain")


if __name__ == "__main__":
    main()
