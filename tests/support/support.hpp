// Helpers shared by the tests and the benchmarks: paths to the shared data and
// writers of synthetic parameter sets.
#pragma once
