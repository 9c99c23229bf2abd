// The Python module cgscore: a Scorer that loads the tables once and scores
// structure files or C-alpha traces through the same library code as the
// cgscore program, giving the same numbers to the last digit.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "driver/ca_trace.hpp"
#include "driver/score_run.hpp"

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
  py::list lines;
  std::istringstream in(messages);
  for (std::string line; std::getline(in, line);) lines.append(line);
  d["messages"] = lines;
  return d;
}

class Scorer {
 public:
  explicit Scorer(std::optional<std::string> data_dir) {
    cg::RunOptions options;
    if (data_dir) options.data_dir = *data_dir;
    if (const char* env = std::getenv("CGSCORE_DATA")) options.env_data_dir = env;
    options.installed_data_dir = CG_PY_INSTALLED_TABLES;
    const cg::DataDirChoice choice = cg::choose_data_dir(options);
    data_dir_ = choice.dir;
    py::gil_scoped_release unlocked;
    tables_.emplace(cg::load_tables(choice));
  }

  const std::string& data_dir() const { return data_dir_; }

  py::object score_file(const std::string& path, const std::string& models,
                        const std::string& chains) {
    if (models != "first" && models != "all")
      throw py::value_error("models must be \"first\" or \"all\", not \"" + models + "\"");
    if (chains != "joined" && chains != "each")
      throw py::value_error("chains must be \"joined\" or \"each\", not \"" + chains + "\"");
    cg::RunOptions options;
    options.format = cg::OutputFormat::tsv;
    options.all_models = models == "all";
    options.each_chain = chains == "each";
    std::vector<cg::ResultRow> rows;
    std::ostringstream messages;
    {
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      rows = cg::score_file_rows(path, *tables_, weights_, options, *lease.scratch, messages);
    }
    // A file that cannot be read gives one failed row; its reason is the
    // message the program prints for it.
    if (rows.size() == 1 && rows[0].status == cg::RowStatus::failed)
      throw cg::InputError(rows[0].name + ": " + rows[0].reason);
    if (!options.all_models && !options.each_chain) return row_dict(rows.at(0), messages.str());
    py::list out;
    for (const cg::ResultRow& row : rows) out.append(row_dict(row, messages.str()));
    return out;
  }

  py::dict score_ca(py::array_t<double, py::array::c_style | py::array::forcecast> coords,
                    const std::string& sequence, const std::string& name) {
    if (coords.ndim() != 2 || coords.shape(1) != 3)
      throw py::value_error("coords must have the shape (n, 3)");
    const auto view = coords.unchecked<2>();
    std::vector<cg::Vec3> ca(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i)
      ca[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
    cg::ResultRow row;
    std::ostringstream messages;
    {
      py::gil_scoped_release unlocked;
      ScratchLease lease{pool_};
      row = cg::score_ca_trace(ca, sequence, name, *tables_, weights_, *lease.scratch, messages);
    }
    return row_dict(row, messages.str());
  }

 private:
  std::optional<cg::EnergyTables> tables_;
  const cg::Weights weights_;  // the fixed term weights
  std::string data_dir_;
  ScratchPool pool_;
};

}  // namespace

PYBIND11_MODULE(cgscore, m) {
  m.doc() = "Coarse-grained energy of protein structures from their C-alpha trace.";
  m.attr("__version__") = CG_VERSION;
  m.attr("term_names") = py::make_tuple("pairwise", "sas", "hbond", "short_range", "three_body",
                                        "packing", "triplet");
  // Unreadable files, tables that cannot be loaded and bad traces: the
  // program's messages, as a ValueError subclass.
  py::register_exception<cg::InputError>(m, "InputError", PyExc_ValueError);
  py::class_<Scorer>(m, "Scorer")
      .def(py::init<std::optional<std::string>>(), py::arg("data_dir") = py::none(),
           "Loads the tables: data_dir, else $CGSCORE_DATA, else ./energydata, else the "
           "installed set.")
      .def_property_readonly("data_dir", &Scorer::data_dir, "the table folder loaded")
      .def("score_file", &Scorer::score_file, py::arg("path"), py::arg("models") = "first",
           py::arg("chains") = "joined",
           "Scores a PDB or mmCIF file (plain or gzipped) as cgscore --format tsv does. Returns "
           "a dict (name, model, chain, residues, status, total, the seven terms, reason, "
           "messages), or a list of them with models=\"all\" or chains=\"each\".")
      .def("score_ca", &Scorer::score_ca, py::arg("coords"), py::arg("sequence"),
           py::arg("name") = "trace",
           "Scores C-alpha coordinates (numpy array (n, 3), angstrom) with a one-letter "
           "sequence, as a file of those C-alpha atoms alone. Returns a dict as score_file.");
}
