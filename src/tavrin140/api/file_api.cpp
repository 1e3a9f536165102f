// TVRwrite, TVRread and TVRreadmodel: the kind of file follows from the name's ending.
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/attr_files.hpp"
#include "files/basis_files.hpp"
#include "engine/engine.hpp"
#include "api/border/call_border.hpp"
#include "runs/solve_state.hpp"
#include "store/checks.hpp"
#include "files/model_files.hpp"
#include "files/model_reader.hpp"
#include "files/solution_files.hpp"

namespace tvr {
namespace {

// Ignores case, so "A.LP" matches ".lp". The name must be longer than the suffix: ".lp" alone has
// n equal to s and does not match. The length test also keeps name + n - s from pointing before
// the name.
bool ends_with(const char *name, const char *suffix) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  return n > s && strcasecmp(name + n - s, suffix) == 0;
}

bool is_model_file(const char *name) { return ends_with(name, ".lp") || ends_with(name, ".mps"); }

// Parameter files are not in this list, so TVRisattrfile gives 0 for "a.prm" although TVRwrite and
// TVRread accept it.
bool is_attr_file(const char *name) {
  for (const char *suffix : {".mst", ".bas", ".sol", ".json"})
    if (ends_with(name, suffix)) return true;
  return false;
}

// Opening the output truncates an existing file, so the refusals for state, type and content come
// before it. A refused call leaves an old file of that name as it was.
void write_file(TVRmodel &m, const char *filename) {
  require(filename, "file name");
  bool solution = ends_with(filename, ".sol") || ends_with(filename, ".json");
  bool basis = ends_with(filename, ".bas");
  // Solutions and bases are results that a running solve may still change. Model, start and
  // parameter files are not held back by this test.
  if ((solution || basis) && solve_in_progress(m))
    fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  // A solution record may exist without values, so x is tested as well.
  if (solution && (!m.solution || m.solution->x.empty()))
    fail(TVR_ERROR_DATA_NOT_AVAILABLE, std::string("Nothing to write to '") + filename + "': no solution available");
  bool known =
      solution || basis || is_model_file(filename) || ends_with(filename, ".mst") || ends_with(filename, ".prm");
  if (!known) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Unknown file type of '") + filename + "'");
  if (is_model_file(filename)) check_writable_model(m);
  std::ostringstream text;  // a refused basis leaves no file behind
  if (basis) write_basis(m, text);
  std::ofstream out(filename);
  if (!out) fail(TVR_ERROR_FILE_WRITE, std::string("Unable to open '") + filename + "' for writing");
  // The endings exclude each other and the type is known by now, so one of the writers below runs.
  if (ends_with(filename, ".lp")) write_lp(m, out);
  if (ends_with(filename, ".mps")) write_mps(m, out);
  if (ends_with(filename, ".mst")) write_start(m, out);
  if (ends_with(filename, ".prm")) write_params(*m.env, out);
  if (ends_with(filename, ".sol")) write_solution(m, out);
  if (ends_with(filename, ".json")) out << json_solution(m);
  if (basis) out << text.str();
  // Closing flushes the buffer, so a write error that shows up at the end, such as a full disk, is
  // seen by the test below. Left to the destructor it would go unnoticed.
  out.close();
  if (!out) fail(TVR_ERROR_FILE_WRITE, std::string("Unable to write '") + filename + "'");
}

// Reads into an existing model, which .lp and .mps files cannot do; they are refused here and go
// through TVRreadmodel.
void read_file(TVRmodel &m, const char *filename) {
  require(filename, "file name");
  bool known = ends_with(filename, ".mst") || ends_with(filename, ".bas") || ends_with(filename, ".prm");
  if (!known) {
    std::string what = std::string("Cannot read files of the type of '") + filename +
                       "' into a model: it reads start values (.mst), a basis (.bas) and parameter settings (.prm)";
    if (is_readable_model_file(filename)) what += "; a model file makes a new model with tavrinpy.read()";
    fail(TVR_ERROR_INVALID_ARGUMENT, what);
  }
  // a directory opens as a stream that reads nothing
  std::error_code ignored;
  // The error code overload does not throw for a name that cannot be looked up; it returns false,
  // and the open below then reports the failure.
  if (std::filesystem::is_directory(filename, ignored))
    fail(TVR_ERROR_FILE_READ, std::string("Unable to read '") + filename + "': it is a directory");
  std::ifstream in(filename);
  if (!in) fail(TVR_ERROR_FILE_READ, std::string("Unable to open '") + filename + "' for reading");
  if (ends_with(filename, ".mst")) read_start(m, in);
  if (ends_with(filename, ".bas")) read_basis(m, in);
  // Parameters go to the model's environment, the same one write_file takes them from.
  if (ends_with(filename, ".prm")) read_params(*m.env, in);
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRismodelfile(const char *filename) {
  (void)tvr::enter_call("TVRismodelfile");  // journal only: the result is a truth value
  return filename != nullptr && tvr::is_model_file(filename);
}

int TVRisattrfile(const char *filename) {
  (void)tvr::enter_call("TVRisattrfile");  // journal only: the result is a truth value
  return filename != nullptr && tvr::is_attr_file(filename);
}

int TVRwrite(TVRmodel *model, const char *filename) {
  return tvr::call("TVRwrite", model, [&](TVRmodel &m) { tvr::write_file(m, filename); });
}

int TVRread(TVRmodel *model, const char *filename) {
  return tvr::call("TVRread", model, [&](TVRmodel &m) { tvr::read_file(m, filename); });
}

// Takes an environment since there is no model yet. The output is set to null before the remaining
// checks, so a failed read does not leave an old pointer with the caller.
int TVRreadmodel(TVRenv *env, const char *filename, TVRmodel **modelP) {
  return tvr::call("TVRreadmodel", env, [&](TVRenv &e) {
    tvr::require(modelP, "model pointer");
    *modelP = nullptr;
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    *modelP = tvr::read_model(e, filename);
  });
}

}  // extern "C"
