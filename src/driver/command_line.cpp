/*
 * Turns cgscore's arguments into RunOptions with the CLI11 library. Most options write straight
 * into parsed.options. --models, --chains, --quiet and --max-file-mb are parsed into locals and
 * copied into the options only after app.parse succeeds, and the same step rejects --extended with
 * classic output or --terms. Help, version and parse errors are caught here and become an exit
 * status, with their text written to out or err, so the caller only checks exit_status before it
 * runs.
 */
#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "driver/score_run.hpp"
#include "io/pdb_reader.hpp"

namespace cg {
namespace {

// The text after the options; @MIN, @MAX and @KIB stand for the limits,
// filled in from the constants that set them.
constexpr std::string_view usage_footer_text =
    "Scores the structure files given as arguments (directories are walked for\n"
    "*.pdb, *.ent, *.cif, *.mmcif, each also .gz), listed with --list, or else\n"
    "named on standard input, one per line. PDB and mmCIF, plain or gzipped, are\n"
    "read by the same rules: first model, ATOM records, first alternate location.\n"
    "\n"
    "Classic output: per structure one line, the name and its total energy, with\n"
    "the reader's messages among the lines. Structures of fewer than @MIN residues,\n"
    "or more than --max-residues (default @MAX), are skipped with a warning.\n"
    "--format tsv|jsonl: one row per\n"
    "structure (name, model, chain, residues, status, total, the seven terms,\n"
    "reason, then quality and native_z from the tables' quality_model.tsv, empty\n"
    "without one), every input a row; messages go to standard error. With\n"
    "--extended three more columns follow: orientation, the orientation-pair\n"
    "energy from the tables' orientation_pair.tsv (outside the seven terms);\n"
    "extended_total, the seven terms weighted by the table's term factors (the\n"
    "total when it has none) plus the table's weight times it, plus the\n"
    "half-sphere weight times half_sphere; and half_sphere, the half-sphere\n"
    "burial energy of the table's half-sphere block (empty without one).\n"
    "\n"
    "Tables: --data-dir DIR, else $CGSCORE_DATA, else energydata/ in the working\n"
    "directory, else the installed set, else energydata/ of the source tree the\n"
    "program was built from.\n"
    "\n"
    "With --threads N other than 1, names are read in chunks and each chunk is\n"
    "scored on N threads; the output is the same as with one thread, but appears\n"
    "a chunk at a time.\n"
    "\n"
    "A structure that cannot be scored (no residue read; fewer than @MIN residues\n"
    "with a CA atom; two CA atoms at one point; a coordinate no field holds;\n"
    "a control byte in its name; a file larger than --max-file-mb or with a line\n"
    "over @KIB KiB) gets a warning line (or a row with status not_scored), no\n"
    "number. Names that are directories, devices or FIFOs are not read.\n"
    "\n"
    "Exit status: 0 every structure scored or skipped for its size; 1 a structure\n"
    "file could not be read (classic: the run stops there, the lines printed\n"
    "before stay; with --keep-going, tsv or jsonl: at the end of the run) or a\n"
    "structure could not be scored (the run goes on); 2 usage error; 3 the\n"
    "parameter tables (or a quality model asked for, or orientation_pair.tsv with\n"
    "--extended) could not be loaded (no name is read); 4 any other failure\n"
    "(for instance out of memory).";

// Each mark is replaced wherever it occurs. The search resumes at the start of the inserted value,
// which is all digits, so it cannot match a mark. @KIB becomes default_max_line_bytes / 1024,
// rounded down to whole KiB.
std::string usage_footer() {
  std::string text(usage_footer_text);
  const std::pair<std::string_view, std::string> limits[] = {
      {"@MIN", std::to_string(min_residues)},
      {"@MAX", std::to_string(default_max_residues)},
      {"@KIB", std::to_string(default_max_line_bytes / 1024)}};
  for (const auto& [mark, value] : limits)
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), value);
  return text;
}

}  // namespace

ParsedArgs parse_cgscore_args(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err) {
  ParsedArgs parsed;
  CLI::App app{"cgscore: coarse-grained energy of protein structures from their C-alpha trace",
               "cgscore"};
  app.footer(usage_footer());
  app.add_flag("--terms", parsed.options.terms,
               "tab-separated lines instead: a header, then per structure the name,\n"
               "the weighted total and the seven unweighted term energies");
  // CLI::Range bounds the count, and description("") keeps the validator's own wording out of the
  // help, as with the other checks below.
  app.add_option("-j,--threads", parsed.options.threads,
                 "structures scored at once, 0 to " + std::to_string(max_threads) +
                     " (default 1;\n0: one per hardware thread)")
      ->check(CLI::Range(0, max_threads).description(""))
      ->type_name("N");
  RunOptions& o = parsed.options;
  // The keys are lower case and the validator lowers the word before the lookup, so --format TSV
  // is accepted.
  const std::map<std::string, OutputFormat> formats{
      {"classic", OutputFormat::classic}, {"tsv", OutputFormat::tsv}, {"jsonl", OutputFormat::jsonl}};
  // An unknown word is answered with the formats there are.
  const CLI::Validator format_names(
      [formats](std::string& word) -> std::string {
        std::string key = word;
        // tolower is given the byte as unsigned char, because a negative char value other than EOF
        // is outside its defined input.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto it = formats.find(key);
        if (it == formats.end()) return "\"" + word + "\" is no output format; the formats are classic, tsv and jsonl";
        // The word is replaced by the enum's number as text, and CLI11 then converts that number
        // into o.format.
        word = std::to_string(static_cast<int>(it->second));
        return {};
      },
      "");
  app.add_option("--format", o.format, "classic (default), tsv or jsonl")->transform(format_names)->type_name("FORMAT");
  std::string models = "first", chains = "joined";
  app.add_option("--models", models, "first (default) or all: one row per model, named FILE#N")
      ->check(CLI::IsMember({"first", "all"}).description(""))
      ->type_name("WHICH");
  app.add_option("--chains", chains, "joined (default) or each: one row per chain, named FILE:C")
      ->check(CLI::IsMember({"joined", "each"}).description(""))
      ->type_name("HOW");
  app.add_flag("--keep-going", o.keep_going,
               "classic mode: report a file that cannot be read and go on (exit 1 at the end)");
  app.add_option("--list", o.list_file, "read the names from FILE, one per line")->type_name("FILE");
  app.add_option("--data-dir", o.data_dir, "parameter tables from DIR")->type_name("DIR");
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "no progress line");
  std::uint64_t max_file_mb = o.max_file_bytes >> 20;
  // The help shows the current byte limit in whole MiB. The value given is shifted back to bytes
  // after the parse, so 64 becomes 64 << 20 = 67108864 bytes. Values below 1 or above
  // max_file_mb_limit are usage errors.
  app.add_option("--max-file-mb", max_file_mb,
                 "largest structure file read, in MiB (default " + std::to_string(max_file_mb) +
                     "); a larger one is not scored")
      ->check(CLI::Range(std::uint64_t{1}, max_file_mb_limit).description(""))
      ->type_name("N");
  // The range admits every non-negative int, including 0, which the help text gives as no limit.
  app.add_option("--max-residues", o.max_residues,
                 "largest structure scored, in residues (default " + std::to_string(default_max_residues) +
                     ";\n0: no limit); larger ones are skipped with a warning")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""))
      ->type_name("N");
  // The option pointer is kept so that --per-residue-weighted can require it through needs(); the
  // weighted flag on its own is then a parse error.
  auto* per_residue =
      app.add_option("--per-residue", o.per_residue_file,
                     "also write every residue's share of each term (unweighted) and its\n"
                     "weighted total to FILE, tab-separated")
          ->type_name("FILE");
  app.add_flag("--per-residue-weighted", o.per_residue_weighted,
               "with --per-residue: seven more columns, the weighted shares")
      ->needs(per_residue);
  app.add_flag("--require-quality", o.require_quality,
               "stop (exit 3) when the tables have no quality model, rather than leave the\n"
               "quality, native_z and local_quality fields empty");
  app.add_flag("--extended", o.extended,
               "with --format tsv or jsonl: add the columns orientation, extended_total and\n"
               "half_sphere (needs orientation_pair.tsv beside the tables; exit 3 without it)");
  app.add_option("inputs", o.inputs, "structure files or directories")->type_name("FILE|DIR");
  app.set_version_flag("--version", std::string("cgscore ") + CG_VERSION);
  try {
    app.parse(argc, argv);
    // These assignments run only when parse returns. A help, version or usage exception skips
    // them, and exit_status then tells the caller to stop.
    o.all_models = models == "all";
    o.each_chain = chains == "each";
    o.quiet = quiet;
    o.max_file_bytes = max_file_mb << 20;
    // --extended only adds tsv and jsonl columns. Here it is thrown as a ValidationError, which
    // the ParseError handler below catches and reports with exit_usage.
    if (o.extended && (o.format == OutputFormat::classic || o.terms))
      throw CLI::ValidationError("--extended", "adds columns to --format tsv or jsonl only");
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    parsed.exit_status = exit_ok;
  } catch (const CLI::CallForVersion&) {
    out << "cgscore " << CG_VERSION << '\n';
    parsed.exit_status = exit_ok;
  } catch (const CLI::ParseError& e) {
    err << "cgscore: " << e.what() << "\nRun with --help for more information.\n";
    parsed.exit_status = exit_usage;
  }
  return parsed;
}

}  // namespace cg
