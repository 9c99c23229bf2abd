// The Python module cgscore: a Scorer that loads the tables once and scores
// structure files or C-alpha traces through the same library code as the
// cgscore program, giving the same numbers to the last digit.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "driver/ca_trace.hpp"
#include "driver/score_run.hpp"
#include "driver/table_location.hpp"

namespace py = pybind11;

namespace {

// Scratch sets for the threads scoring at once: each call takes one and
// gives it back, so that repeated calls do not allocate the residue array
// and work arrays again.
class ScratchPool {
 public:
  std::unique_ptr<cg::ScoringScratch> take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    return std::make_unique<cg::ScoringScratch>();
  }
  void give_back(std::unique_ptr<cg::ScoringScratch> s) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(s));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<cg::ScoringScratch>> free_;
};

struct ScratchLease {
  ScratchPool& pool;
  std::unique_ptr<cg::ScoringScratch> scratch = pool.take();
  ~ScratchLease() { pool.give_back(std::move(scratch)); }
};

// A row as a dict: the tsv columns, numbers as floats (None unless ok), and
// the messages the program would print on standard error for it.
py::dict row_dict(const cg::ResultRow& row, const std::string& messages) {
  py::dict d;
  d["name"] = row.name;
  d["model"] = row.model;
  d["chain"] = row.chain;
  d["residues"] = row.residues;
  d["status"] = std::string(cg::status_name(row.status));
  const bool ok = row.status == cg::RowStatus::ok;
  d["total"] = ok ? py::object(py::float_(row.total)) : py::none();
  const auto values = cg::term_values(row.terms);
  for (std::size_t t = 0; t < values.size(); ++t)
    d[py::str(std::string(cg::term_names[t]))] = ok ? py::object(py::float_(values[t])) : py::none();
  d["reason"] = row.reason;
  for (const auto& [key, v] : {std::pair{"quality", row.quality}, std::pair{"native_z", row.native_z}})
    d[key] = ok && std::isfinite(v) ? py::object(py::float_(v)) : py::none();
  py::list lines;
  std::istringstream in(messages);
  for (std::string line; std::getline(in, line);) lines.append(line);
  d["messages"] = lines;
  return d;
}

// What score_file and per_residue read of a file: the models and chains
// asked for (ValueError for any other word), the program's default limits.
cg::ReadChoice read_choice(const std::string& models, const std::string& chains) {
  if (models != "first" && models != "all")
    throw py::value_error("models must be \"first\" or \"all\", not \"" + models + "\"");
  if (chains != "joined" && chains != "each")
    throw py::value_error("chains must be \"joined\" or \"each\", not \"" + chains + "\"");
  return {.all_models = models == "all", .each_chain = chains == "each"};
}

// A file that cannot be read gives one failed row; its reason is the
// message the program prints for it.
void raise_if_unread(const std::vector<cg::ResultRow>& rows) {
  if (rows.size() == 1 && rows[0].status == cg::RowStatus::failed)
    throw cg::InputError(rows[0].name + ": " + rows[0].reason);
}

// numpy, imported for `what`; without it an ImportError that says so and
// how to install it.
py::module_ numpy_for(const char* what) {
  try {
    return py::module_::import("numpy");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    throw py::import_error(std::string("cgscore: ") + what +
                           " needs numpy, which cannot be imported here (" + py::str(e.value()).cast<std::string>() +
                           "); install it (Debian: apt install python3-numpy; else pip install numpy)");
  }
}

using CoordArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Coordinates (n, 3) as C-alpha positions; `coords` anything numpy turns
// into such an array.
std::vector<cg::Vec3> ca_positions(const py::object& raw, const char* what) {
  numpy_for(what);
  const CoordArray coords = CoordArray::ensure(raw);
  if (!coords) throw py::value_error("coords must be an array of numbers of the shape (n, 3)");
  if (coords.ndim() != 2 || coords.shape(1) != 3) throw py::value_error("coords must have the shape (n, 3)");
  const auto view = coords.unchecked<2>();
  std::vector<cg::Vec3> ca(static_cast<std::size_t>(view.shape(0)));
  for (py::ssize_t i = 0; i < view.shape(0); ++i)
    ca[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
  return ca;
}

// Per-residue rows as a numpy structured array with the columns of
// cgscore --per-residue (text fields as unicode strings, numbers float64).
py::object residue_array(const std::vector<cg::ResidueRow>& rows, const cg::Weights& weights, bool weighted,
                         const py::module_& numpy) {
  std::size_t widths[4] = {1, 1, 1, 1};
  for (const cg::ResidueRow& r : rows) {
    widths[0] = std::max(widths[0], r.structure.size());
    widths[1] = std::max(widths[1], r.chain.size());
    widths[2] = std::max(widths[2], r.number.size());
    widths[3] = std::max(widths[3], r.name.size());
  }
  py::list fields;
  const char* text_names[4] = {"structure", "chain", "resnum", "resname"};
  for (int k = 0; k < 4; ++k) fields.append(py::make_tuple(text_names[k], "U" + std::to_string(widths[k])));
  fields.append(py::make_tuple("ss", "U1"));
  for (std::string_view t : cg::term_names) fields.append(py::make_tuple(std::string(t), "f8"));
  fields.append(py::make_tuple("weighted_total", "f8"));
  if (weighted)
    for (std::string_view t : cg::term_names) fields.append(py::make_tuple("w_" + std::string(t), "f8"));
  fields.append(py::make_tuple("local_quality", "f8"));
  const auto w = cg::weight_values(weights);
  py::list records;
  for (const cg::ResidueRow& r : rows) {
    py::list values;
    values.append(r.structure);
    values.append(r.chain);
    values.append(r.number);
    values.append(r.name);
    values.append(std::string(1, r.ss));
    for (const double v : r.terms) values.append(v);
    values.append(r.weighted_total);
    if (weighted)
      for (std::size_t t = 0; t < cg::n_terms; ++t) values.append(r.terms[t] * w[t]);
    values.append(r.local_quality);  // NaN without a quality model
    records.append(py::tuple(values));
  }
  return numpy.attr("array")(records, py::arg("dtype") = numpy.attr("dtype")(fields));
}

// The tables installed with the module: CG_PY_TABLES_FROM_MODULE, relative
// to the folder of the module's file, wherever the installation was moved
// (empty when the module's path cannot be known).
std::string installed_tables() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<const void*>(&installed_tables), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  const std::filesystem::path module = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return {};
  return (module.parent_path() / CG_PY_TABLES_FROM_MODULE).lexically_normal().string();
}

class Scorer {
 public:
  explicit Scorer(std::optional<std::string> data_dir) {
    const cg::TableSources sources = cg::table_sources(data_dir.value_or(""), installed_tables());
    const cg::DataDirChoice choice = cg::choose_data_dir(sources);
    data_dir_ = choice.dir;
    py::gil_scoped_release unlocked;
    try {
      tables_.emplace(cg::load_tables(choice));
      // No quality model: its fields are None (NaN in arrays).
      quality_ = cg::load_quality_model_beside(choice, false);
    } catch (const cg::InputError& e) {
      throw cg::InputError(std::string(e.what()) + "\n" + cg::tables_hint("data_dir=DIR", sources));
    }
  }

  const std::string& data_dir() const { return data_dir_; }
  bool has_quality_model() const { return quality_.has_value(); }

  py::object score_file(const std::string& path, const std::string& models,
                        const std::string& chains) {
    const cg::ReadChoice choice = read_choice(models, chains);
    std::vector<cg::ResultRow> rows;
    std::ostringstream messages;
    {
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      rows = cg::score_file_rows(path, scoring_set(), choice, *lease.scratch, messages);
    }
    raise_if_unread(rows);
    if (!choice.all_models && !choice.each_chain) return row_dict(rows.at(0), messages.str());
    py::list out;
    for (const cg::ResultRow& row : rows) out.append(row_dict(row, messages.str()));
    return out;
  }

  py::dict score_ca(const py::object& coords, const std::string& sequence, const std::string& name) {
    const std::vector<cg::Vec3> ca = ca_positions(coords, "Scorer.score_ca");
    cg::ResultRow row;
    std::ostringstream messages;
    {
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      row = cg::score_ca_trace(ca, sequence, name, scoring_set(), *lease.scratch, messages);
    }
    return row_dict(row, messages.str());
  }

  py::object per_residue(std::optional<std::string> path, const py::object& coords,
                         std::optional<std::string> sequence, const std::string& name,
                         const std::string& models, const std::string& chains, bool weighted) {
    if (path.has_value() == (!coords.is_none() || sequence.has_value()))
      throw py::value_error("give either a path or coords and sequence");
    if (!path && (coords.is_none() || !sequence)) throw py::value_error("coords and sequence go together");
    // The rows are a numpy array: say so before any scoring when numpy is missing.
    const py::module_ numpy = numpy_for("Scorer.per_residue");
    std::vector<cg::ResultRow> rows;
    std::vector<cg::ResidueRow> residues;
    std::ostringstream messages;
    if (path) {
      const cg::ReadChoice choice = read_choice(models, chains);
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      rows = cg::score_file_rows(*path, scoring_set(), choice, *lease.scratch, messages, &residues);
    } else {
      const std::vector<cg::Vec3> ca = ca_positions(coords, "Scorer.per_residue");
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      rows.push_back(cg::score_ca_trace(ca, *sequence, name, scoring_set(), *lease.scratch, messages, &residues));
    }
    raise_if_unread(rows);
    // Structures that give no number have no residue rows; when none does,
    // the first one's reason is the error.
    if (std::none_of(rows.begin(), rows.end(), [](const cg::ResultRow& r) { return r.status == cg::RowStatus::ok; }))
      throw cg::InputError(rows.at(0).name + ": " + std::string(cg::status_name(rows.at(0).status)) + ": " +
                           rows.at(0).reason);
    return residue_array(residues, weights_, weighted, numpy);
  }

 private:
  cg::ScoringSet scoring_set() const {
    return {.tables = *tables_, .weights = weights_, .quality = quality_ ? &*quality_ : nullptr};
  }

  std::optional<cg::EnergyTables> tables_;
  std::optional<cg::QualityModel> quality_;  // quality_model.tsv beside the tables, when there
  const cg::Weights weights_;  // the fixed term weights
  std::string data_dir_;
  ScratchPool pool_;
};

}  // namespace

PYBIND11_MODULE(cgscore, m) {
  m.doc() = "Coarse-grained energy of protein structures from their C-alpha trace.";
  m.attr("__version__") = CG_VERSION;
  py::list names;
  for (std::string_view t : cg::term_names) names.append(std::string(t));
  m.attr("term_names") = py::tuple(names);
  // Unreadable files, tables that cannot be loaded and bad traces: the
  // program's messages, as a ValueError subclass.
  py::register_exception<cg::InputError>(m, "InputError", PyExc_ValueError);
  py::class_<Scorer>(m, "Scorer")
      .def(py::init<std::optional<std::string>>(), py::arg("data_dir") = py::none(),
           "Loads the tables: data_dir, else $CGSCORE_DATA, else ./energydata, else the "
           "installed set, else energydata/ of the source tree the module was built from.")
      .def_property_readonly("data_dir", &Scorer::data_dir, "the table folder loaded")
      .def_property_readonly("has_quality_model", &Scorer::has_quality_model,
                             "whether the table folder holds quality_model.tsv (else quality, native_z "
                             "and local_quality are None / NaN)")
      .def("score_file", &Scorer::score_file, py::arg("path"), py::arg("models") = "first",
           py::arg("chains") = "joined",
           "Scores a PDB or mmCIF file (plain or gzipped) as cgscore --format tsv does. Returns "
           "a dict (name, model, chain, residues, status, total, the seven terms, reason, "
           "quality, native_z, messages), or a list of them with models=\"all\" or chains=\"each\".")
      .def("score_ca", &Scorer::score_ca, py::arg("coords"), py::arg("sequence"),
           py::arg("name") = "trace",
           "Scores C-alpha coordinates (numpy array (n, 3), angstrom) with a one-letter "
           "sequence (either case; X an unknown residue, scored as glycine as the readers score "
           "a residue name that is none of the twenty), as a file of those C-alpha atoms alone. "
           "Returns a dict as score_file. Needs numpy.")
      .def("per_residue", &Scorer::per_residue, py::arg("path") = py::none(), py::kw_only(),
           py::arg("coords") = py::none(), py::arg("sequence") = py::none(), py::arg("name") = "trace",
           py::arg("models") = "first", py::arg("chains") = "joined", py::arg("weighted") = false,
           "Every residue's share of each term, as cgscore --per-residue writes it: a numpy "
           "structured array (structure, chain, resnum, resname, ss, the seven unweighted terms, "
           "weighted_total; with weighted=True also w_pairwise ... w_triplet; last local_quality). Give a file path "
           "(models, chains as for score_file) or coords and sequence as for score_ca. Raises "
           "InputError when no structure of it can be scored. Needs numpy.");
}
