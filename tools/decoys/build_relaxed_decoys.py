#!/usr/bin/python3
"""Relaxed decoys that look like real models, with TM-score, GDT-TS and RMSD labels.

Per native chain, three kinds of full-atom, relaxed structures are made and
their C-alpha traces kept:

  native_relaxed    the native made full-atom (PDBFixer) and minimised
                    (amber14 + GBn2 implicit solvent, OpenMM CPU platform)
  template_relaxed  the decoy generator's template-based C-alpha models
                    (bench/write_decoys, kind "template"), backbone rebuilt
                    by `cgtool rebuild`, side chains and hydrogens added by
                    PDBFixer, minimised by the same protocol
  template_md       part of those models also run a few ps of dynamics at
                    300 K before a last minimisation
  native_md         snapshots of dynamics of the relaxed native at 300-400 K,
                    taken as the TM-score to the native falls through
                    0.99 .. 0.70, each minimised briefly

plus the native trace itself (kind native). Labels come from Debian's
TMscore (TM-score normalised by the native, GDT-TS, C-alpha RMSD over all
residues after superposition), residue i of the model with residue i of the
native.

Per native one file <out>/<part>/<chain>.tsv.xz is written (a header, then
one row per structure: id, kind, seed, tm, gdt_ts, rmsd, label,
openmm_kj_mol, sequence, ca with the C-alpha coordinates x y z of every
residue to 3 decimals, space separated). A native whose file exists is
skipped, so an interrupted run resumes where it stopped. Everything is drawn
from seeds derived from --seed and the chain name, so the same command gives
the same files (on the same OpenMM version and platform, one thread).

Usage (from the work tree, after building cgtool and write_decoys):

  nice -n 19 tools/decoys/build_relaxed_decoys.py --part validation \
      --chains CHAINS_DIR [--max-natives N] [--max-residues L]
"""

import argparse
import hashlib
import lzma
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

# One thread everywhere, PDBFixer's own minimisation included: the same
# summation order in every run, and one core per process.
os.environ["OPENMM_CPU_THREADS"] = "1"

import openmm as mm
import openmm.app as app
import openmm.unit as unit
from openmm.app.internal.customgbforces import GBSAOBC2Force
from pdbfixer import PDBFixer

ONE = {
    "GLY": "G", "ALA": "A", "VAL": "V", "ILE": "I", "LEU": "L", "SER": "S", "THR": "T", "ASP": "D",
    "ASN": "N", "GLU": "E", "GLN": "Q", "LYS": "K", "ARG": "R", "CYS": "C", "MET": "M", "PHE": "F",
    "TYR": "Y", "TRP": "W", "HIS": "H", "PRO": "P",
}
BACKBONE = ("N", "CA", "C", "O", "CB")

# The relaxation protocol (recorded in the folder's README). Every structure
# kept is minimised last with amber14 + OBC2 implicit solvent (Amber igb=5
# parameters, mbondi2 radii). Dynamics and the first minimisation use the
# same force field without the solvent term (reaction field beyond the
# cut-off): on OpenMM's CPU platform the OBC2 term costs 11 times the rest
# (43 against 3.7 ms a step for 2,700 atoms, one thread).
FORCE_FIELD = "amber14-all.xml"
CUTOFF_NM = 1.0
STEP_PS = 0.002
FRICTION_PER_PS = 1.0
MIN_TOLERANCE = 10.0  # kJ/mol/nm
MIN_ITERATIONS_PLAIN = 400
MIN_ITERATIONS_OBC2 = 30
TEMPLATE_MD_PS = 4.0
TEMPLATE_MD_KELVIN = 300.0
NATIVE_MD_KELVIN = 400.0
NATIVE_MD_MAX_PS = 20.0
NATIVE_MD_CHECK_PS = 0.5
SNAPSHOT_THRESHOLDS = (0.98, 0.96, 0.94, 0.92, 0.90, 0.88, 0.86, 0.84, 0.82, 0.80, 0.76, 0.72)
SNAPSHOT_ITERATIONS_PLAIN = 200
MAX_BOND_ERROR = 0.15  # angstrom; beyond it a structure is untangled and relaxed again


def cpu():
    """CPU seconds of this process and of its finished child processes."""
    t = os.times()
    return t.user + t.system + t.children_user + t.children_system


def chain_seed(base, name):
    """A seed of 31 bits from the base seed and the chain name (stable across runs)."""
    h = hashlib.sha256(f"{base}:{name}".encode()).hexdigest()
    return int(h[:8], 16) & 0x7FFFFFFF


# ---------------------------------------------------------------- structures


def read_residues(path):
    """Residues of the first chain of a PDB file in order: (name, {atom: xyz})."""
    residues, keys = [], {}
    with open(path) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM"):
                continue
            key = (line[21], line[22:27])
            if key not in keys:
                keys[key] = len(residues)
                residues.append((line[17:20], {}))
            atom = line[12:16].strip()
            residues[keys[key]][1].setdefault(atom, np.array([float(line[30:38]), float(line[38:46]), float(line[46:54])]))
    return residues


def chain_breaks(residues):
    """Indices i where the chain breaks between residue i and i + 1."""
    out = []
    for i in range(len(residues) - 1):
        a, b = residues[i][1], residues[i + 1][1]
        if "C" in a and "N" in b:
            broken = np.linalg.norm(a["C"] - b["N"]) > 2.0
        else:
            broken = np.linalg.norm(a["CA"] - b["CA"]) > 4.2
        if broken:
            out.append(i)
    return out


def write_pdb(path, residues, breaks=(), atoms=None):
    """Residues numbered 1..n; each segment between breaks is its own chain."""
    ids = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    segment, serial = 0, 1
    with open(path, "w") as f:
        for i, (name, xyz) in enumerate(residues):
            for atom, p in xyz.items():
                if atoms is not None and atom not in atoms:
                    continue
                f.write("ATOM  %5d %-4s %3s %s%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n"
                        % (serial, atom if len(atom) == 4 else " " + atom, name, ids[segment % len(ids)], i + 1,
                           p[0], p[1], p[2], atom[0]))
                serial += 1
            if i in breaks:
                f.write("TER\n")
                segment += 1
        f.write("TER\nEND\n")


def write_ca(path, seq3, ca):
    with open(path, "w") as f:
        for i, (name, p) in enumerate(zip(seq3, ca)):
            f.write("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n" % (i + 1, name, i + 1, *p))
        f.write("TER\nEND\n")


def ca_angles(ca):
    u = ca[:-2] - ca[1:-1]
    v = ca[2:] - ca[1:-1]
    c = np.sum(u * v, axis=1) / (np.linalg.norm(u, axis=1) * np.linalg.norm(v, axis=1))
    return np.degrees(np.arccos(np.clip(c, -1.0, 1.0)))


def regularise_trace(ca):
    """A C-alpha trace brought to protein-like local geometry before its
    backbone is rebuilt: 3.8 A steps, pseudo bond angles within 85-145
    degrees, no two atoms three or more apart closer than 4.0 A, each atom
    held near its place by a weak spring (OpenMM minimisation of those
    terms). The generator's loop closure leaves angles from 3 to 180
    degrees, from which no backbone can be built that a minimisation mends."""
    n = len(ca)
    system = mm.System()
    for _ in range(n):
        system.addParticle(12.0)
    bonds = mm.HarmonicBondForce()
    for i in range(n - 1):
        bonds.addBond(i, i + 1, 0.38, 5.0e4)
    angles = mm.CustomAngleForce("k*(step(lo-theta)*(lo-theta)^2 + step(theta-hi)*(theta-hi)^2)")
    angles.addGlobalParameter("k", 500.0)
    angles.addGlobalParameter("lo", np.radians(85.0))
    angles.addGlobalParameter("hi", np.radians(145.0))
    for i in range(n - 2):
        angles.addAngle(i, i + 1, i + 2, [])
    repulsion = mm.CustomNonbondedForce("kr*step(d0-r)*(d0-r)^2")
    repulsion.addGlobalParameter("kr", 5.0e4)
    repulsion.addGlobalParameter("d0", 0.40)
    for _ in range(n):
        repulsion.addParticle([])
    repulsion.createExclusionsFromBonds([(i, i + 1) for i in range(n - 1)], 2)
    spring = mm.CustomExternalForce("kp*((x-x0)^2+(y-y0)^2+(z-z0)^2)")
    spring.addGlobalParameter("kp", 20.0)
    for name in ("x0", "y0", "z0"):
        spring.addPerParticleParameter(name)
    for i, p in enumerate(ca / 10.0):
        spring.addParticle(i, [float(v) for v in p])
    for force in (bonds, angles, repulsion, spring):
        system.addForce(force)
    context = mm.Context(system, mm.VerletIntegrator(0.001), mm.Platform.getPlatformByName("Reference"))
    context.setPositions(ca / 10.0)
    mm.LocalEnergyMinimizer.minimize(context, 0.1, 5000)
    return context.getState(getPositions=True).getPositions(asNumpy=True).value_in_unit(unit.angstrom)


def rebuild_backbone(args, ca_pdb, work, k, seed):
    """N, C, O and CB (`cgtool rebuild`) on the regularised C-alpha trace.
    Atoms at a straight 180-degree angle (the generator continues a model
    past the last template residue as a straight rod), where no angle force
    acts, first get a seeded 0.4 A jitter."""
    out = os.path.join(work, f"bb_{k}.pdb")
    lines = [l for l in open(ca_pdb) if l.startswith("ATOM")]
    ca = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in lines])
    straight = np.nonzero(ca_angles(ca) > 170.0)[0] + 1
    if len(straight):
        rng = np.random.default_rng(seed)
        ca[straight] += rng.normal(0.0, 0.4, size=(len(straight), 3))
    ca_pdb = os.path.join(work, f"ca_{k}.pdb")
    write_ca(ca_pdb, [l[17:20] for l in lines], regularise_trace(ca))
    subprocess.run([args.cgtool, "rebuild", ca_pdb, out, "--data-dir", args.data_dir], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return out


# ---------------------------------------------------------------- labels


def tmscore_labels(tmscore, model_pdb, native_pdb):
    """TM-score (by the native), GDT-TS and C-alpha RMSD from Debian's TMscore."""
    out = subprocess.run([tmscore, model_pdb, native_pdb], capture_output=True, text=True, check=True).stdout
    tm = gdt = rmsd = None
    for line in out.splitlines():
        if line.startswith("TM-score    ="):
            tm = float(line.split("=")[1].split()[0])
        elif line.startswith("GDT-TS-score="):
            gdt = float(line.split("=")[1].split()[0])
        elif line.startswith("RMSD of  the common residues="):
            rmsd = float(line.split("=")[1].split()[0])
    if tm is None or gdt is None or rmsd is None:
        raise RuntimeError(f"TMscore gave no figures for {model_pdb}:\n{out}")
    return tm, gdt, rmsd


def quick_tm(native, model):
    """Rough TM-score (superposition on all, then twice on the close pairs) to pick snapshots."""
    n = len(native)
    d0 = max(0.5, 1.24 * np.cbrt(max(n, 19) - 15) - 1.8)
    best, subset = 0.0, np.arange(n)
    for _ in range(4):
        a, b = native[subset], model[subset]
        ca, cb = a.mean(0), b.mean(0)
        u_, _, vt = np.linalg.svd((b - cb).T @ (a - ca))
        d = np.sign(np.linalg.det(u_ @ vt))
        r = u_ @ np.diag([1, 1, d]) @ vt
        moved = (model - cb) @ r + ca
        dist = np.linalg.norm(moved - native, axis=1)
        best = max(best, float(np.mean(1.0 / (1.0 + (dist / d0) ** 2))))
        close = np.nonzero(dist < max(2.0 * d0, 4.0))[0]
        if len(close) < 3:
            break
        subset = close
    return best


# ---------------------------------------------------------------- relaxation


def _no_close_contacts(self, context, topology, newAtoms):
    """Reports no close contact. Below 1.3 A PDBFixer runs 2,000 steps of
    soft-core dynamics on the added atoms (48 of the 50 CPU seconds of a
    166-residue chain: a pair force without cut-off); the force-field
    minimisation that follows resolves most such contacts, and a structure
    left with a stretched bond is untangled (Relaxer.untangle) and relaxed
    again."""
    return 1.0




class Relaxer:
    def __init__(self):
        self.forcefield = app.ForceField(FORCE_FIELD)
        self.platform = mm.Platform.getPlatformByName("CPU")

    def prepare(self, pdb, seed):
        """PDBFixer: missing heavy atoms (side chains, OXT) and hydrogens at pH 7."""
        PDBFixer._findNearestDistance = _no_close_contacts
        fixer = PDBFixer(filename=pdb)
        fixer.findMissingResidues()
        fixer.missingResidues = {}
        fixer.findNonstandardResidues()
        fixer.findMissingAtoms()
        fixer.addMissingAtoms(seed=seed)
        fixer.addMissingHydrogens(7.0)
        return fixer.topology, fixer.positions

    def system(self, topology, obc2):
        system = self.forcefield.createSystem(topology, nonbondedMethod=app.CutoffNonPeriodic,
                                              nonbondedCutoff=CUTOFF_NM * unit.nanometer, constraints=app.HBonds)
        if obc2:
            # OpenMM's implicit/obc2.xml builds this model as a CustomGBForce;
            # GBSAOBCForce is the same model (the same energy to 1e-7) and
            # six times faster on the CPU platform.
            nonbonded = [f for f in system.getForces() if isinstance(f, mm.NonbondedForce)][0]
            nonbonded.setReactionFieldDielectric(1.0)
            gb = mm.GBSAOBCForce()
            gb.setNonbondedMethod(mm.GBSAOBCForce.CutoffNonPeriodic)
            gb.setCutoffDistance(CUTOFF_NM)
            gb.setSolventDielectric(78.5)
            gb.setSoluteDielectric(1.0)
            for i, (radius, scale) in enumerate(GBSAOBC2Force.getStandardParameters(topology)):
                charge = nonbonded.getParticleParameters(i)[0]
                gb.addParticle(charge, float(radius), float(scale))
            system.addForce(gb)
        return system

    def simulations(self, topology, kelvin, seed):
        """A plain (dynamics, first minimisation) and an OBC2 (last minimisation) simulation."""
        out = []
        for obc2 in (False, True):
            integrator = mm.LangevinMiddleIntegrator(kelvin * unit.kelvin, FRICTION_PER_PS / unit.picosecond,
                                                     STEP_PS * unit.picoseconds)
            integrator.setRandomNumberSeed(seed)
            out.append(app.Simulation(topology, self.system(topology, obc2), integrator, self.platform,
                                      {"Threads": "1"}))
        return out

    @staticmethod
    def relax(plain, obc2, positions, plain_iterations=MIN_ITERATIONS_PLAIN):
        """Minimise from positions (angstrom array or Quantity): plain, then OBC2.
        Returns the OBC2 energy (kJ/mol) and the positions (angstrom)."""
        if not unit.is_quantity(positions):
            positions = positions * unit.angstrom
        tol = MIN_TOLERANCE * unit.kilojoule_per_mole / unit.nanometer
        plain.context.setPositions(positions)
        plain.minimizeEnergy(tolerance=tol, maxIterations=plain_iterations)
        obc2.context.setPositions(plain.context.getState(getPositions=True).getPositions())
        obc2.minimizeEnergy(tolerance=tol, maxIterations=MIN_ITERATIONS_OBC2)
        state = obc2.context.getState(getEnergy=True, getPositions=True)
        energy = state.getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
        pos = state.getPositions(asNumpy=True).value_in_unit(unit.angstrom)
        if not np.isfinite(energy) or not np.all(np.isfinite(pos)) or energy > 0.0:
            raise RuntimeError(f"minimisation ended at {energy:.4g} kJ/mol")
        stretch = largest_bond_error(plain.system, pos)
        if stretch > MAX_BOND_ERROR:
            raise RuntimeError(f"a bond is {stretch:.2f} A off its length after minimisation")
        return energy, pos

    def untangle(self, topology, positions, seed):
        """Positions (angstrom) after the force field's van der Waals and
        charges are swapped for a soft repulsion (at most 1,000 kJ/mol between
        two atoms, so atoms can pass through each other and a bond through a
        ring), minimised and run 1 ps at 300 K: side chains threaded through
        rings or across the backbone come free."""
        system = self.system(topology, False)
        forces = system.getForces()
        k = [i for i, f in enumerate(forces) if isinstance(f, mm.NonbondedForce)][0]
        nonbonded = forces[k]
        soft = mm.CustomNonbondedForce("1000*step(s-r)*(1-r/s)^2; s=0.45*(s1+s2)")
        soft.addPerParticleParameter("s")
        for i in range(nonbonded.getNumParticles()):
            sigma = nonbonded.getParticleParameters(i)[1].value_in_unit(unit.nanometer)
            soft.addParticle([max(sigma, 0.1)])
        for e in range(nonbonded.getNumExceptions()):
            i, j = nonbonded.getExceptionParameters(e)[:2]
            soft.addExclusion(i, j)
        soft.setNonbondedMethod(mm.CustomNonbondedForce.CutoffNonPeriodic)
        soft.setCutoffDistance(0.6)
        system.removeForce(k)
        system.addForce(soft)
        integrator = mm.LangevinMiddleIntegrator(300 * unit.kelvin, 5.0 / unit.picosecond, 0.002 * unit.picoseconds)
        integrator.setRandomNumberSeed(seed)
        context = mm.Context(system, integrator, self.platform, {"Threads": "1"})
        context.setPositions(positions if unit.is_quantity(positions) else positions * unit.angstrom)
        mm.LocalEnergyMinimizer.minimize(context, 10.0, 300)
        context.setVelocitiesToTemperature(300 * unit.kelvin, seed)
        integrator.step(500)
        mm.LocalEnergyMinimizer.minimize(context, 10.0, 300)
        return context.getState(getPositions=True).getPositions(asNumpy=True).value_in_unit(unit.angstrom)

    @staticmethod
    def run(plain, positions, kelvin, seed, steps):
        plain.context.setPositions(positions * unit.angstrom)
        plain.context.setVelocitiesToTemperature(kelvin * unit.kelvin, seed)
        plain.step(steps)
        return plain.context.getState(getPositions=True).getPositions(asNumpy=True).value_in_unit(unit.angstrom)


def largest_bond_error(system, positions):
    """Largest deviation (angstrom) of a harmonic bond from its length."""
    bonds = [f for f in system.getForces() if isinstance(f, mm.HarmonicBondForce)][0]
    worst = 0.0
    pairs = np.array([bonds.getBondParameters(k)[:2] for k in range(bonds.getNumBonds())], dtype=int)
    lengths = np.array([bonds.getBondParameters(k)[2].value_in_unit(unit.angstrom) for k in range(bonds.getNumBonds())])
    if len(pairs):
        d = np.linalg.norm(positions[pairs[:, 0]] - positions[pairs[:, 1]], axis=1)
        worst = float(np.max(np.abs(d - lengths)))
    return worst


def ca_positions(topology, positions):
    """C-alpha coordinates (angstrom) in residue order."""
    out = []
    for res in topology.residues():
        for atom in res.atoms():
            if atom.name == "CA":
                out.append(positions[atom.index])
    return np.array(out)


def write_fullatom(path, topology, positions):
    """The heavy atoms of a relaxed model as PDB."""
    modeller = app.Modeller(topology, positions * unit.angstrom)
    modeller.delete([a for a in modeller.topology.atoms() if a.element is not None and a.element.symbol == "H"])
    with open(path, "w") as f:
        app.PDBFile.writeFile(modeller.topology, modeller.positions, f, keepIds=True)


# ---------------------------------------------------------------- one native


def build_native(args, relaxer, native_path, pool_list, part_dir):
    name = os.path.basename(native_path)
    stem = name[:-4] if name.endswith(".pdb") else name
    seed = chain_seed(args.seed, stem)
    residues = read_residues(native_path)
    seq3 = [r[0] for r in residues]
    seq1 = "".join(ONE.get(s, "X") for s in seq3)
    native_ca = np.array([r[1]["CA"] for r in residues])
    breaks = chain_breaks(residues)
    cost = {"generate": 0.0, "native_relaxed": 0.0, "template_relaxed": 0.0, "template_md": 0.0, "native_md": 0.0,
            "labels": 0.0}
    rows = []
    work = tempfile.mkdtemp(prefix=f"relax_{stem}_", dir=args.work)
    keep = os.path.join(args.keep_fullatom, stem) if args.keep_fullatom else None
    if keep:
        os.makedirs(keep, exist_ok=True)
    try:
        native_ca_pdb = os.path.join(work, "native_ca.pdb")
        write_ca(native_ca_pdb, seq3, native_ca)

        def add(did, kind, s, label, energy, ca, fullatom=None):
            t = cpu()
            model_pdb = os.path.join(work, "model_ca.pdb")
            write_ca(model_pdb, seq3, ca)
            tm, gdt, rmsd = tmscore_labels(args.tmscore, model_pdb, native_ca_pdb)
            cost["labels"] += cpu() - t
            coords = " ".join("%.3f" % v for v in np.asarray(ca).reshape(-1))
            rows.append([f"{stem}/{did}", kind, str(s), "%.4f" % tm, "%.4f" % gdt, "%.3f" % rmsd, label,
                         "" if energy is None else "%.1f" % energy, seq1, coords])
            if keep and fullatom is not None:
                write_fullatom(os.path.join(keep, did + ".pdb"), *fullatom)

        add("native", "native", seed, "native", None, native_ca)

        # Relaxed native, and dynamics from it.
        t = cpu()
        fa_native = os.path.join(work, "native_fa_in.pdb")
        write_pdb(fa_native, residues, breaks)
        topology, positions = relaxer.prepare(fa_native, seed)
        plain, obc2 = relaxer.simulations(topology, NATIVE_MD_KELVIN, seed + 1)
        try:
            energy, relaxed = relaxer.relax(plain, obc2, positions)
        except RuntimeError:
            energy, relaxed = relaxer.relax(plain, obc2, relaxer.untangle(topology, positions, seed))
        cost["native_relaxed"] += cpu() - t
        add("native_relaxed", "native_relaxed", seed, "minimised", energy, ca_positions(topology, relaxed),
            (topology, relaxed))

        t, labels_before = cpu(), cost["labels"]
        taken, level, elapsed = 0, 0, 0.0
        pos = relaxed
        steps = int(round(NATIVE_MD_CHECK_PS / STEP_PS))
        plain.context.setPositions(relaxed * unit.angstrom)
        plain.context.setVelocitiesToTemperature(NATIVE_MD_KELVIN * unit.kelvin, seed + 1)
        while elapsed < NATIVE_MD_MAX_PS - 1e-9 and level < len(SNAPSHOT_THRESHOLDS):
            plain.step(steps)
            elapsed += NATIVE_MD_CHECK_PS
            state = plain.context.getState(getPositions=True, getVelocities=True)
            pos = state.getPositions(asNumpy=True).value_in_unit(unit.angstrom)
            tm = quick_tm(native_ca, ca_positions(topology, pos))
            if tm > SNAPSHOT_THRESHOLDS[level]:
                continue
            while level < len(SNAPSHOT_THRESHOLDS) and tm <= SNAPSHOT_THRESHOLDS[level]:
                level += 1
            # The snapshot is minimised in the OBC2 simulation; the
            # trajectory goes on in the plain one from where it was.
            obc2.context.setPositions(pos * unit.angstrom)
            tol = MIN_TOLERANCE * unit.kilojoule_per_mole / unit.nanometer
            obc2.minimizeEnergy(tolerance=tol, maxIterations=MIN_ITERATIONS_OBC2)
            snap_state = obc2.context.getState(getEnergy=True, getPositions=True)
            e = snap_state.getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
            snap = snap_state.getPositions(asNumpy=True).value_in_unit(unit.angstrom)
            if not np.isfinite(e) or e > 0.0:
                continue
            taken += 1
            add(f"md{taken:02d}", "native_md", seed + 1, f"{NATIVE_MD_KELVIN:.0f}K:{elapsed:.1f}ps", e,
                ca_positions(topology, snap), (topology, snap))
        cost["native_md"] += cpu() - t - (cost["labels"] - labels_before)

        # Template-based C-alpha models of the generator.
        t = cpu()
        gen_dir = os.path.join(work, "generated")
        subprocess.run([args.write_decoys, native_path, pool_list, gen_dir, str(seed), "template"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(gen_dir, "index.tsv")) as f:
            index = [line.rstrip("\n").split("\t") for line in f][1:]
        cost["generate"] += cpu() - t
        rng = np.random.default_rng(seed)
        md_pick = set(rng.choice(len(index), size=min(args.template_md, len(index)), replace=False).tolist()) if index else set()
        for k, (file, _kind, label, _tm, _rmsd) in enumerate(index):
            with_md = k in md_pick
            t = cpu()
            parts = label.split(":")
            label = ":".join([os.path.basename(parts[0])] + parts[1:])
            model_seed = seed + 100 + k
            try:
                backbone = rebuild_backbone(args, os.path.join(gen_dir, file), work, k, model_seed)
                fa_in = os.path.join(work, f"fa_{k}.pdb")
                write_pdb(fa_in, read_residues(backbone), (), BACKBONE)
                try:
                    topo, pos = relaxer.prepare(fa_in, model_seed)
                    plain, obc2 = relaxer.simulations(topo, TEMPLATE_MD_KELVIN, model_seed)
                    energy, out = relaxer.relax(plain, obc2, pos)
                except RuntimeError:
                    energy, out = relaxer.relax(plain, obc2, relaxer.untangle(topo, pos, model_seed))
                if with_md:
                    moved = relaxer.run(plain, out, TEMPLATE_MD_KELVIN, model_seed, int(round(TEMPLATE_MD_PS / STEP_PS)))
                    energy, out = relaxer.relax(plain, obc2, moved, SNAPSHOT_ITERATIONS_PLAIN)
            except Exception as e:  # a model that cannot be rebuilt or relaxed is left out, said on stderr
                print(f"{stem} template {k + 1}: {e}", file=sys.stderr)
                continue
            kind = "template_md" if with_md else "template_relaxed"
            cost[kind] += cpu() - t
            add(f"t{k + 1:02d}", kind, model_seed, label, energy, ca_positions(topo, out), (topo, out))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    header = ["id", "kind", "seed", "tm", "gdt_ts", "rmsd", "label", "openmm_kj_mol", "sequence", "ca"]
    text = "\t".join(header) + "\n" + "".join("\t".join(r) + "\n" for r in rows)
    dest = os.path.join(part_dir, stem + ".tsv.xz")
    tmp = dest + ".part"
    with lzma.open(tmp, "wt", preset=9) as f:
        f.write(text)
    os.replace(tmp, dest)
    counts = {}
    for r in rows:
        counts[r[1]] = counts.get(r[1], 0) + 1
    return len(residues), cost, counts


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--part", required=True, choices=["validation", "train"])
    p.add_argument("--chains", required=True, help="folder of the training chains (shared/training/unpack)")
    p.add_argument("--families", default=os.path.join(root, "tools", "training_families.tsv"))
    p.add_argument("--names", help="file of chain names to build, in order (default: the whole part in an order drawn from --seed)")
    p.add_argument("--out", default=os.path.join(root, "decoys", "relaxed"))
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--max-natives", type=int, default=0, help="stop after building this many (0: no limit)")
    p.add_argument("--max-residues", type=int, default=250, help="skip longer natives (0: no limit)")
    p.add_argument("--template-md", type=int, default=3, help="template models per native that also run dynamics")
    p.add_argument("--cgtool", default=os.path.join(root, "build", "cgtool"))
    p.add_argument("--write-decoys", default=os.path.join(root, "build", "write_decoys"))
    p.add_argument("--data-dir", default=os.path.join(root, "energydata"))
    p.add_argument("--tmscore", default=shutil.which("TMscore") or "TMscore")
    p.add_argument("--work", default=None, help="folder for temporary files")
    p.add_argument("--keep-fullatom", default=None, help="also write the full-atom models here (heavy atoms)")
    p.add_argument("--cost-log", default=None, help="append CPU seconds per native and kind to this file")
    args = p.parse_args()

    part_key = {"validation": "validation", "train": "train"}[args.part]
    members = []
    with open(args.families) as f:
        for line in f:
            if line.startswith("#"):
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 3 and cols[2] == part_key:
                members.append(cols[0])
    lengths = {}
    for m in members:
        with open(os.path.join(args.chains, m)) as f:
            lengths[m] = sum(1 for line in f if line.startswith("ATOM") and line[12:16] == " CA ")
    if args.names:
        with open(args.names) as f:
            order = [line.strip() for line in f if line.strip()]
        unknown = [n for n in order if n not in lengths]
        if unknown:
            sys.exit(f"not in the {args.part} part: {' '.join(unknown[:5])}")
    else:
        order = sorted(members, key=lambda m: (chain_seed(args.seed, m), m))
    part_dir = os.path.join(args.out, args.part)
    os.makedirs(part_dir, exist_ok=True)
    pool_list = os.path.join(tempfile.mkdtemp(prefix="relax_pool_", dir=args.work), "pool.txt")
    with open(pool_list, "w") as f:
        for m in members:
            f.write(os.path.join(args.chains, m) + "\n")

    relaxer = Relaxer()
    built = 0
    for m in order:
        stem = m[:-4]
        if os.path.exists(os.path.join(part_dir, stem + ".tsv.xz")):
            continue
        if args.max_residues and lengths[m] > args.max_residues:
            continue
        if args.max_natives and built >= args.max_natives:
            break
        start = cpu()
        n, cost, counts = build_native(args, relaxer, os.path.join(args.chains, m), pool_list, part_dir)
        built += 1
        total = cpu() - start
        line = "\t".join([stem, str(n), "%.1f" % total] + ["%s=%.1f" % kv for kv in cost.items()] +
                         ["n_%s=%d" % kv for kv in counts.items()])
        print(line, flush=True)
        if args.cost_log:
            with open(args.cost_log, "a") as f:
                f.write(line + "\n")


if __name__ == "__main__":
    main()
