#!/usr/bin/env python3
"""Throughput of the Python module against the cgscore program on the same
structures: prints structures per second for each.

Usage: PYTHONPATH=build/python bench/python_throughput.py [COUNT] [THREADS]
(COUNT shared training chains, default 1000, unpacked into build/bench-chains;
THREADS for the threaded module run and the program's -j, default 2)."""
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time

import cgscore

source = pathlib.Path(__file__).resolve().parents[1]
count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
threads = int(sys.argv[2]) if len(sys.argv) > 2 else 2
program = os.environ.get("CGSCORE_PROGRAM", str(source / "build" / "cgscore"))
tables = str(source / "energydata")
chains = source / "build" / "bench-chains"
if not (chains / "chains").is_dir():
    subprocess.run([str(source.parent / "shared" / "training" / "unpack"), str(chains)],
                   check=True, stdout=subprocess.DEVNULL)
names = sorted(str(p) for p in (chains / "chains").glob("*.pdb"))[:count]
name_list = chains / "names.txt"
name_list.write_text("".join(n + "\n" for n in names))


def timed(label, run, per_structure=True):
    start = time.perf_counter()
    run()
    seconds = time.perf_counter() - start
    rate = f"  {len(names) / seconds:7.1f} structures/s" if per_structure else ""
    print(f"{label:<44} {seconds:7.2f} s{rate}")


def program_run(j):
    subprocess.run([program, "--format", "tsv", "-q", "-j", str(j), "--data-dir", tables,
                    "--list", str(name_list)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


print(f"{len(names)} training chains")
timed("program, -j 1 (tables loaded once)", lambda: program_run(1))
timed(f"program, -j {threads}", lambda: program_run(threads))
scorer = None


def load():
    global scorer
    scorer = cgscore.Scorer(data_dir=tables)


timed("module, loading the tables (once)", load, per_structure=False)
timed("module, score_file in a loop", lambda: [scorer.score_file(n) for n in names])
with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
    timed(f"module, score_file on {threads} Python threads",
          lambda: list(pool.map(scorer.score_file, names)))
