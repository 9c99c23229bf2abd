#!/usr/bin/env bash
# Writes small seed inputs for each fuzz target into DIR/<target>/: the
# records of real files cut to a few kilobytes (structures from
# ../shared/structures, the tables of energydata/, lines of the rotamer
# library in ../shared/rotlib).
# Usage: fuzz/make_seeds.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
shared="$here/../shared"
out=$1
mkdir -p "$out"/fuzz_pdb_reader "$out"/fuzz_score_structure "$out"/fuzz_param_tables \
  "$out"/fuzz_rotamer_library "$out"/fuzz_mmcif_reader

# Structures: the header line and the first 40 coordinate, model and chain
# records of each PDB file (multi-model files keep an ENDMDL within reach).
for f in "$shared"/structures/*.pdb "$shared"/structures/*.ent; do
  base=$(basename "$f")
  { head -n 1 "$f"; grep -m 40 -E '^(ATOM|HETATM|ENDMDL|MODEL|TER)' "$f" || true; } \
    > "$out/fuzz_pdb_reader/$base"
  cp "$out/fuzz_pdb_reader/$base" "$out/fuzz_score_structure/$base"
done

# mmCIF: each file cut after the first 40 atom sites (the table's head and
# the rows up to there), and one of them gzipped.
for f in "$shared"/structures/*.cif; do
  base=$(basename "$f")
  awk '/^_atom_site\./ {head = 1} head && /^(ATOM|HETATM)/ {if (++rows > 40) exit} {print}' "$f" \
    > "$out/fuzz_mmcif_reader/$base"
done
gzip -c "$out/fuzz_mmcif_reader/1crn.cif" > "$out/fuzz_mmcif_reader/1crn.cif.gz"

# Tables: one seed per loader step, the step byte then the first 30 lines of
# its file; the packing cut-off steps hold the distance lines, a NUL, and the
# energy lines.
steps=(dis_backbone_trans dis_backbone_cis e_hbond_ca e_sas para_sas_ca e_pairwise
       e_short_range e_3body e_tri e_packing_h_self e_packing_s_self e_packing_s_pair
       hh hs ss)
for i in "${!steps[@]}"; do
  s=${steps[$i]}
  seed="$out/fuzz_param_tables/step$i"
  printf "\\$(printf '%03o' "$i")" > "$seed"
  case $s in
    hh | hs | ss)
      head -n 30 "$here/energydata/dis_packing_$s.dat" >> "$seed"
      printf '\0' >> "$seed"
      head -n 30 "$here/energydata/e_packing_$s.dat" >> "$seed" ;;
    *) head -n 30 "$here/energydata/$s.dat" >> "$seed" ;;
  esac
done

# Rotamer library: runs of 40 lines from several places of the library.
lib="$shared/rotlib/bbdep02.May.cut.lib"
for start in 1 400 1200 2500 3900; do
  sed -n "${start},$((start + 39))p" "$lib" > "$out/fuzz_rotamer_library/lines$start"
done
