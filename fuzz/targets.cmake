# The fuzz targets and the floors of the library each links (one per reader
# of outside input). Included by fuzz/CMakeLists.txt, which builds them for
# libFuzzer, and by the test suite, which builds each as a replay program
# that runs kept inputs through the same code.
set(CG_FUZZ_TARGETS
  fuzz_pdb_reader        # PDB reader and the input checks
  fuzz_param_tables      # parameter loader, every table kind
  fuzz_rotamer_library   # rotamer library reader, selection and records
  fuzz_score_structure   # reader, checks and the whole energy of one structure
  fuzz_mmcif_reader      # gunzip, the mmCIF reader and residue assembly
)
set(CG_FUZZ_FLOORS_fuzz_pdb_reader cg_io)
set(CG_FUZZ_FLOORS_fuzz_param_tables cg_params)
set(CG_FUZZ_FLOORS_fuzz_rotamer_library cg_rotamer)
set(CG_FUZZ_FLOORS_fuzz_score_structure cg_energy)
set(CG_FUZZ_FLOORS_fuzz_mmcif_reader cg_io)
