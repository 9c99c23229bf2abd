"""The Python module against the cgscore program: the same rows, numbers
equal to the last digit, the same messages for what cannot be scored."""
import concurrent.futures
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import cgscore

SOURCE = pathlib.Path(os.environ.get("CG_SOURCE_DIR", pathlib.Path(__file__).parents[2])).resolve()
PROGRAM = os.environ.get("CGSCORE_PROGRAM", str(SOURCE / "build" / "cgscore"))
TABLES = str(SOURCE / "energydata")
STRUCTURES = SOURCE.parent / "shared" / "structures"
NUMBERS = ("total",) + cgscore.term_names + ("quality", "native_z")

ONE_LETTER = dict(zip(
    "GLY ALA VAL ILE LEU SER THR ASP ASN GLU GLN LYS ARG CYS MET PHE TYR TRP HIS PRO".split(),
    "GAVILSTDNEQKRCMFYWHP"))


def program_rows(*args):
    """Rows of `cgscore --format tsv` as dicts of text, and its error stream."""
    run = subprocess.run([PROGRAM, "--format", "tsv", "-q", "--data-dir", TABLES, *map(str, args)],
                         capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    lines = run.stdout.splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]], run.stderr


def assert_same(expected, got):
    for key in ("name", "chain", "status", "reason"):
        assert got[key] == expected[key], key
    assert got["model"] == int(expected["model"])
    assert got["residues"] == int(expected["residues"])
    for key in NUMBERS:
        if expected["status"] == "ok":
            # Printed with 17 significant digits: equal as doubles means
            # equal to the last digit.
            assert got[key] == float(expected[key]), key
        else:
            assert expected[key] == "" and got[key] is None, key


@pytest.fixture(scope="module")
def scorer():
    return cgscore.Scorer(data_dir=TABLES)


SHARED_FILES = sorted(p for p in STRUCTURES.iterdir() if p.suffix in (".pdb", ".cif", ".ent"))


def test_every_shared_structure_as_the_program_scores_it(scorer):
    expected, _ = program_rows(*SHARED_FILES)
    assert len(expected) == len(SHARED_FILES) >= 10
    for row in expected:
        assert_same(row, scorer.score_file(row["name"]))


@pytest.mark.parametrize("models,chains", [("all", "joined"), ("first", "each"), ("all", "each")])
def test_models_and_chains_apart(scorer, models, chains):
    names = SHARED_FILES[:12]
    expected, _ = program_rows("--models", models, "--chains", chains, *names)
    got = [row for name in names for row in scorer.score_file(str(name), models=models, chains=chains)]
    assert len(got) == len(expected) > len(names)
    for e, g in zip(expected, got):
        assert_same(e, g)


def test_unreadable_file_raises_the_programs_message(scorer, tmp_path):
    broken = tmp_path / "broken.cif"
    broken.write_text("data_x\nloop_\n_atom_site.id\n")
    for name in (str(tmp_path / "absent.pdb"), str(broken)):
        expected, stderr = program_rows(name)
        assert expected[0]["status"] == "failed"
        with pytest.raises(cgscore.InputError) as caught:
            scorer.score_file(name)
        assert str(caught.value) == f"{name}: {expected[0]['reason']}"
        assert str(caught.value) in stderr.splitlines()


def ca_records(path):
    """The C-alpha records of the first model: standard residues, first
    alternate location."""
    records = []
    for line in path.read_text().splitlines():
        if line.startswith("ENDMDL"):
            break
        if (line.startswith("ATOM") and line[12:16] == " CA " and line[16] in " A"
                and line[17:20] in ONE_LETTER):
            records.append(line)
    return records


@pytest.mark.parametrize("stem", ["1a8o", "1aki", "1crn", "1d3z"])
def test_ca_trace_as_a_file_of_its_c_alpha_atoms(scorer, tmp_path, stem):
    records = ca_records(STRUCTURES / f"{stem}.pdb")
    trace = tmp_path / f"{stem}_ca.pdb"
    trace.write_text("\n".join(records) + "\nEND\n")
    expected, _ = program_rows(trace)
    coords = np.array([[float(r[30:38]), float(r[38:46]), float(r[46:54])] for r in records])
    sequence = "".join(ONE_LETTER[r[17:20]] for r in records)
    got = scorer.score_ca(coords, sequence, name=str(trace))
    expected[0]["chain"] = ""  # a trace has no chain
    assert_same(expected[0], got)
    assert expected[0]["status"] == "ok"


@pytest.mark.parametrize("coords,sequence,error,message", [
    (np.zeros((4, 3)), "GAV", cgscore.InputError, "3 residues in the sequence but 4"),
    (np.zeros((3, 3)), "GAB", cgscore.InputError, "residue 3: 'B' is not one of"),
    (np.zeros((3, 3)), "G?V", cgscore.InputError, "residue 2: '\\?' is not one of .* nor X"),
    (np.zeros((3, 2)), "GAV", ValueError, r"shape \(n, 3\)"),
    (np.zeros(9), "GAV", ValueError, r"shape \(n, 3\)"),
])
def test_bad_traces_raise(scorer, coords, sequence, error, message):
    with pytest.raises(error, match=message):
        scorer.score_ca(coords, sequence)


@pytest.mark.parametrize("letters,as_file", [
    ("lower case", lambda name: name),
    ("X for unknown residues", lambda name: "UNK"),
    ("x for unknown residues", lambda name: "UNK"),
])
def test_trace_letters_in_either_case_and_x(scorer, tmp_path, letters, as_file):
    """Lower-case letters are the upper-case ones; X is an unknown residue,
    scored as the file with UNK there: glycine's type, named UNK."""
    records = ca_records(STRUCTURES / "1d3z.pdb")
    unknown = set(range(4, len(records), 6)) if "unknown" in letters else set()
    written = [r[:17] + as_file(r[17:20]) + r[20:] if i in unknown else r for i, r in enumerate(records)]
    trace = tmp_path / "trace.pdb"
    trace.write_text("\n".join(written) + "\nEND\n")
    expected, _ = program_rows(trace)
    header, expected_residues = program_residue_rows(trace)
    coords = np.array([[float(r[30:38]), float(r[38:46]), float(r[46:54])] for r in records])
    sequence = "".join("X" if i in unknown else ONE_LETTER[r[17:20]] for i, r in enumerate(records))
    if letters.startswith(("lower", "x ")):
        sequence = sequence.lower()
    got = scorer.score_ca(coords, sequence, name=str(trace))
    expected[0]["chain"] = ""
    assert_same(expected[0], got)
    assert got["status"] == "ok"
    for e in expected_residues:
        e["chain"] = "A"
    residues = scorer.per_residue(coords=coords, sequence=sequence, name=str(trace))
    assert_same_residues(header, expected_residues, residues)
    assert sum(residues["resname"] == "UNK") == len(unknown)


def test_short_trace_is_a_row_as_for_a_file(scorer):
    row = scorer.score_ca(np.zeros((2, 3)), "GA")
    assert (row["status"], row["reason"], row["total"]) == (
        "too_small", "2 residues read, at least 3 needed", None)


def test_tables_are_looked_for_as_the_program_does(monkeypatch, tmp_path):
    monkeypatch.setenv("CGSCORE_DATA", TABLES)
    monkeypatch.chdir(tmp_path)
    assert cgscore.Scorer().data_dir == TABLES
    monkeypatch.delenv("CGSCORE_DATA")
    (tmp_path / "energydata").symlink_to(TABLES)
    assert cgscore.Scorer().data_dir == "./energydata/"
    empty = tmp_path / "empty"
    empty.mkdir()
    # From a folder without energydata/ and no CGSCORE_DATA: the source
    # tree's tables, as the build-tree program finds them.
    monkeypatch.chdir(empty)
    assert pathlib.Path(cgscore.Scorer().data_dir).resolve() == pathlib.Path(TABLES).resolve()
    # Tables that cannot be loaded: the program's message, then how to point
    # at the tables, in Python's words.
    run = subprocess.run([PROGRAM, "--data-dir", str(empty)], capture_output=True, text=True,
                         input="")
    assert run.returncode == 3
    with pytest.raises(cgscore.InputError) as caught:
        cgscore.Scorer(data_dir=str(empty))
    program_lines = run.stderr.splitlines()
    module_lines = str(caught.value).splitlines()
    assert len(program_lines) == len(module_lines) == 2
    assert program_lines[0] == f"cgscore: {module_lines[0]}"
    assert "--data-dir DIR or CGSCORE_DATA=DIR" in program_lines[1]
    assert "data_dir=DIR or CGSCORE_DATA=DIR" in module_lines[1]


def test_without_a_quality_model_its_fields_are_none(scorer, tmp_path):
    import shutil
    bare = tmp_path / "bare"
    shutil.copytree(TABLES, bare)
    (bare / "quality_model.tsv").unlink()
    plain = cgscore.Scorer(data_dir=str(bare))
    assert scorer.has_quality_model and not plain.has_quality_model
    with_model = scorer.score_file(str(STRUCTURES / "1crn.pdb"))
    without = plain.score_file(str(STRUCTURES / "1crn.pdb"))
    assert 0.0 <= with_model["quality"] <= 1.0 and with_model["native_z"] is not None
    assert without["quality"] is None and without["native_z"] is None
    for key in ("total",) + cgscore.term_names:
        assert without[key] == with_model[key], key
    rows = plain.per_residue(str(STRUCTURES / "1crn.pdb"))
    assert rows.dtype.names[-1] == "local_quality" and np.isnan(rows["local_quality"]).all()
    assert ((scorer.per_residue(str(STRUCTURES / "1crn.pdb"))["local_quality"] >= 0.0)).all()


def test_threads_score_at_once_with_the_same_results(scorer):
    names = [str(p) for p in SHARED_FILES] * 2
    alone = [scorer.score_file(n) for n in names]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(scorer.score_file, names))
    assert together == alone


def program_residue_rows(*args, weighted=False):
    """Rows of `cgscore --per-residue` as dicts of text."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        out = pathlib.Path(work) / "residues.tsv"
        extra = ["--per-residue-weighted"] if weighted else []
        run = subprocess.run([PROGRAM, "--format", "tsv", "-q", "--data-dir", TABLES,
                              "--per-residue", str(out), *extra, *map(str, args)],
                             capture_output=True, text=True)
        assert run.returncode in (0, 1), run.stderr
        lines = out.read_text().splitlines()
    header = lines[0].split("\t")
    return header, [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def assert_same_residues(header, expected, got):
    assert list(got.dtype.names) == header
    assert len(got) == len(expected) > 0
    for e, g in zip(expected, got):
        for key in header:
            if got.dtype[key].kind == "U":
                assert g[key] == e[key], key
            else:
                # 17 significant digits: equal as doubles is equal to the last digit.
                assert g[key] == float(e[key]), key


@pytest.mark.parametrize("models,chains,weighted", [
    ("first", "joined", False), ("all", "each", False), ("first", "each", True)])
def test_per_residue_as_the_program_writes_it(scorer, models, chains, weighted):
    names = [STRUCTURES / n for n in ("1a0q.pdb", "1d3z.pdb", "4hhb.cif", "1crn.pdb")]
    header, expected = program_residue_rows("--models", models, "--chains", chains, *names,
                                            weighted=weighted)
    got = np.concatenate([scorer.per_residue(str(n), models=models, chains=chains, weighted=weighted)
                          for n in names])
    assert_same_residues(header, expected, got)


def test_per_residue_of_a_trace_and_its_sums(scorer, tmp_path):
    records = ca_records(STRUCTURES / "1aki.pdb")
    trace = tmp_path / "1aki_ca.pdb"
    trace.write_text("\n".join(records) + "\nEND\n")
    header, expected = program_residue_rows(trace)
    coords = np.array([[float(r[30:38]), float(r[38:46]), float(r[46:54])] for r in records])
    sequence = "".join(ONE_LETTER[r[17:20]] for r in records)
    got = scorer.per_residue(coords=coords, sequence=sequence, name=str(trace))
    for e in expected:
        e["chain"] = "A"  # a trace's rows name chain A
    assert_same_residues(header, expected, got)
    row = scorer.score_ca(coords, sequence, name=str(trace))
    for term in cgscore.term_names:
        assert got[term].sum() == pytest.approx(row[term], rel=1e-9, abs=1e-9)
    assert got["weighted_total"].sum() == pytest.approx(row["total"], rel=1e-9)


def test_per_residue_arguments_and_failures(scorer, tmp_path):
    with pytest.raises(ValueError, match="either a path or coords"):
        scorer.per_residue()
    with pytest.raises(ValueError, match="either a path or coords"):
        scorer.per_residue(str(STRUCTURES / "1crn.pdb"), coords=np.zeros((3, 3)), sequence="GAV")
    with pytest.raises(ValueError, match="go together"):
        scorer.per_residue(coords=np.zeros((3, 3)))
    with pytest.raises(cgscore.InputError, match="absent.pdb"):
        scorer.per_residue(str(tmp_path / "absent.pdb"))
    with pytest.raises(cgscore.InputError, match="too_small"):
        scorer.per_residue(coords=np.zeros((2, 3)), sequence="GA")


def test_without_numpy_the_calls_that_need_it_say_so(tmp_path):
    """score_file works without numpy; score_ca and per_residue raise an
    ImportError that names numpy and its Debian package."""
    blocked = tmp_path / "blocked" / "numpy"
    blocked.mkdir(parents=True)
    (blocked / "__init__.py").write_text("raise ImportError('numpy hidden for the test')\n")
    script = f"""
import cgscore
scorer = cgscore.Scorer(data_dir={TABLES!r})
print("score_file", scorer.score_file({str(STRUCTURES / "1crn.pdb")!r})["status"])
calls = {{
    "score_ca": lambda: scorer.score_ca([[0, 0, 0], [3.8, 0, 0], [7.6, 0, 0]], "GAV"),
    "per_residue of a file": lambda: scorer.per_residue({str(STRUCTURES / "1crn.pdb")!r}),
    "per_residue of a trace": lambda: scorer.per_residue(coords=[[0, 0, 0]] * 3, sequence="GAV"),
}}
for what, call in calls.items():
    try:
        call()
        print(what, "no error")
    except ImportError as e:
        print(what, "ImportError", e)
"""
    module_dir = pathlib.Path(cgscore.__file__).parent
    env = dict(os.environ, PYTHONPATH=f"{blocked.parent}{os.pathsep}{module_dir}")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "score_file ok"
    assert len(lines) == 4
    for line in lines[1:]:
        assert " ImportError cgscore: Scorer." in line, line
        assert "needs numpy" in line and "python3-numpy" in line, line


def test_installed_module_finds_the_installed_tables(tmp_path):
    """cmake --install puts the module in PREFIX/lib/python3.N/dist-packages;
    run from an empty folder without CGSCORE_DATA it loads the tables
    installed beside it."""
    build = pathlib.Path(cgscore.__file__).resolve().parents[1]
    prefix = tmp_path / "prefix"
    install = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                             capture_output=True, text=True)
    assert install.returncode == 0, install.stdout + install.stderr
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "dist-packages"
    assert list(site.glob("cgscore*.so")), sorted(str(p) for p in prefix.rglob("cgscore*"))
    empty = tmp_path / "empty"
    empty.mkdir()
    env = {k: v for k, v in os.environ.items() if k != "CGSCORE_DATA"}
    env["PYTHONPATH"] = str(site)
    script = f"""
import cgscore
scorer = cgscore.Scorer()
print(cgscore.__file__)
print(scorer.data_dir)
print(scorer.score_file({str(STRUCTURES / "1crn.pdb")!r})["total"])
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env,
                         cwd=empty)
    assert run.returncode == 0, run.stderr
    module, data_dir, total = run.stdout.splitlines()
    assert pathlib.Path(module).parent == site
    assert pathlib.Path(data_dir) == prefix / "share" / "cgscore" / "energydata"
    assert float(total) == cgscore.Scorer(data_dir=TABLES).score_file(str(STRUCTURES / "1crn.pdb"))["total"]
