/*
 * Reads an .mps or .lp file into a new model. The name picks the format; the whole file is then
 * inflated into one string, parsed by read_mps or read_lp into a FileModel, tidied in place,
 * checked, and handed to a ModelBuilder. The tidying steps undo what the writers added, and each
 * tests the content as well as the name, so a row or column that shares a name but differs in
 * content stays. Row i's terms lie at row_beg[i] up to row_beg[i + 1] throughout, and each step
 * that removes rows has to keep that so.
 */
#include "files/model_reader.hpp"

#include <strings.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "files/file_model.hpp"
#include "store/checks.hpp"
#include "transform/model_builder.hpp"

namespace tvr {

void unreadable(const std::string &path, const std::string &why) {
  fail(TVR_ERROR_FILE_READ, "Unable to read '" + path + "': " + why);
}

// A new column starts as a continuous variable in [0, infinity) without objective weight; the
// returned index is its position.
int FileModel::add_column(const std::string &col_name) {
  col_names.push_back(col_name);
  obj.push_back(0.0);
  lb.push_back(0.0);
  ub.push_back(TVR_INFINITY);
  vtype.push_back(TVR_CONTINUOUS);
  return ncols() - 1;
}

namespace {

// Bounds and sides from this magnitude on are infinite, as the writers write infinity.
constexpr double kFileInfinity = 1e30;

enum class Format { none, mps, lp };

bool ends_with(const std::string &name, const char *suffix) {
  // The strict comparison refuses a name that is nothing but the suffix, such as ".lp"; letter
  // case doesn't matter.
  size_t s = std::strlen(suffix);
  return name.size() > s && strcasecmp(name.c_str() + name.size() - s, suffix) == 0;
}

Format format_of(const std::string &name) {
  // "m.LP.gz" is cut to "m.LP" and counts as LP; "m.gz" is cut to "m" and has no format.
  std::string plain = ends_with(name, ".gz") ? name.substr(0, name.size() - 3) : name;
  return ends_with(plain, ".mps") ? Format::mps : ends_with(plain, ".lp") ? Format::lp : Format::none;
}

// The file's text, uncompressed when it is gzip-compressed (whatever its name says).
std::string file_text(const std::string &path) {
  std::error_code ignored;
  std::filesystem::file_status status = std::filesystem::status(path, ignored);
  if (!std::filesystem::exists(status)) unreadable(path, "no such file");
  if (std::filesystem::is_directory(status)) unreadable(path, "it is a directory");
  if (!std::filesystem::is_regular_file(status)) unreadable(path, "it is not a regular file");
  // The deleter closes the file also when unreadable() throws below. gzopen passes uncompressed
  // files through unchanged.
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) unreadable(path, std::strerror(errno));
  std::string text;
  std::vector<char> buffer(1 << 16);
  int n;
  while ((n = gzread(file.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    text.append(buffer.data(), n);
  int error = Z_OK;
  // A file cut short can end the loop like a normal end of file, so the error state has to be
  // asked for even when n is 0.
  const char *why = gzerror(file.get(), &error);
  if (error == Z_BUF_ERROR) unreadable(path, "its compressed data ends early (is it cut short?)");
  if (n < 0 || error != Z_OK) {
    std::string detail = why;
    // zlib puts the path before its message, and unreadable() names the path already.
    if (detail.rfind(path + ": ", 0) == 0) detail.erase(0, path.size() + 2);
    unreadable(path, "its compressed data is damaged (" + detail + ")");
  }
  if (text.find('\0') != std::string::npos) unreadable(path, "it is not a text file");
  return text;
}

// The row "EmptyRow: 0 x >= 0" that the LP writer gives a model without constraints.
void drop_empty_row(FileModel &f) {
  // The name alone isn't enough: the row must also be the only one, have the sides 0 and infinity,
  // and hold no non-zero or quadratic term.
  if (f.nrows() != 1 || f.row_names[0] != "EmptyRow" || f.row_lower[0] != 0.0 || f.row_upper[0] < kFileInfinity) return;
  if (std::any_of(f.row_val.begin(), f.row_val.end(), [](double v) { return v != 0.0; })) return;
  if (std::any_of(f.quad.begin(), f.quad.end(), [](const FileModel::QuadTerm &t) { return t.row == 0; })) return;
  f.row_names.clear();
  f.row_lower.clear();
  f.row_upper.clear();
  // Zero rows still need the one leading offset, since row_beg has one entry more than there are
  // rows.
  f.row_beg.assign(1, 0);
  f.row_ind.clear();
  f.row_val.clear();
}

// Sorted by column, so that two rows with the same terms in different order compare equal.
std::vector<std::pair<int, double>> sorted_terms(const FileModel &f, int i) {
  std::vector<std::pair<int, double>> t;
  for (int64_t k = f.row_beg[i]; k < f.row_beg[i + 1]; ++k) t.emplace_back(f.row_ind[k], f.row_val[k]);
  std::sort(t.begin(), t.end());
  return t;
}

// Whether row i + 1 is the lower side that the LP writer splits off row i: named "<name>_low"
// (with '_' added while the name was taken), over the same terms, the sides of a two-sided row.
bool is_lower_side(const FileModel &f, const std::vector<char> &quadratic, int i) {
  const std::string &name = f.row_names[i], &low = f.row_names[i + 1];
  if (quadratic[i] || quadratic[i + 1] || name.empty()) return false;
  // For "c1" this accepts "c1_low" and "c1_low__" but refuses "c1_lower".
  if (low.compare(0, name.size() + 4, name + "_low") != 0 ||
      low.find_first_not_of('_', name.size() + 4) != std::string::npos)
    return false;
  bool upper_only = f.row_lower[i] <= -kFileInfinity && f.row_upper[i] < kFileInfinity;
  bool lower_only = f.row_upper[i + 1] >= kFileInfinity && f.row_lower[i + 1] > -kFileInfinity;
  // The lower side may not exceed the upper one, so joining never makes a row with crossed sides.
  return upper_only && lower_only && f.row_lower[i + 1] <= f.row_upper[i] &&
         sorted_terms(f, i) == sorted_terms(f, i + 1);
}

// Copies the rows into a fresh set, folding each lower side into the row before it. Rows c1,
// c1_low, c2 become c1 and c2, and quadratic terms of c2 move from row 2 to row 1.
void join_lower_sides(FileModel &f) {
  std::vector<char> quadratic(f.nrows(), 0);
  for (const FileModel::QuadTerm &t : f.quad)
    if (t.row >= 0) quadratic[t.row] = 1;
  FileModel joined;
  std::vector<int> renumbered(f.nrows());
  for (int i = 0; i < f.nrows(); ++i) {
    // Taken before the row is appended, so the count is the new row's index. A folded row gets no
    // number of its own; none is needed, because rows with quadratic terms are never folded.
    renumbered[i] = joined.nrows();
    joined.row_names.push_back(f.row_names[i]);
    joined.row_lower.push_back(f.row_lower[i]);
    joined.row_upper.push_back(f.row_upper[i]);
    joined.row_ind.insert(joined.row_ind.end(), f.row_ind.begin() + f.row_beg[i], f.row_ind.begin() + f.row_beg[i + 1]);
    joined.row_val.insert(joined.row_val.end(), f.row_val.begin() + f.row_beg[i], f.row_val.begin() + f.row_beg[i + 1]);
    joined.row_beg.push_back(static_cast<int64_t>(joined.row_ind.size()));
    // The increment inside the index also makes the loop skip the folded row.
    if (i + 1 < f.nrows() && is_lower_side(f, quadratic, i)) joined.row_lower.back() = f.row_lower[++i];
  }
  for (FileModel::QuadTerm &t : f.quad)
    if (t.row >= 0) t.row = renumbered[t.row];
  f.row_names = std::move(joined.row_names);
  f.row_lower = std::move(joined.row_lower);
  f.row_upper = std::move(joined.row_upper);
  f.row_beg = std::move(joined.row_beg);
  f.row_ind = std::move(joined.row_ind);
  f.row_val = std::move(joined.row_val);
}

// The last column, when it is the writers' "ObjConstant" (with '_' added while the name was taken):
// fixed at 1, continuous, in the objective alone.
void take_constant_column(FileModel &f) {
  // Only the last column can go without renumbering the column indices in rows, quadratic terms
  // and SOS sets.
  int j = f.ncols() - 1;
  if (j < 0 || f.col_names[j].rfind("ObjConstant", 0) != 0 ||
      f.col_names[j].find_first_not_of('_', 11) != std::string::npos)
    return;
  if (f.lb[j] != 1.0 || f.ub[j] != 1.0 || f.vtype[j] != TVR_CONTINUOUS) return;
  // Any mention outside the linear objective keeps the column, even one with coefficient 0.
  if (std::find(f.row_ind.begin(), f.row_ind.end(), j) != f.row_ind.end() ||
      std::find(f.sos_ind.begin(), f.sos_ind.end(), j) != f.sos_ind.end() ||
      std::any_of(f.quad.begin(), f.quad.end(), [&](const FileModel::QuadTerm &t) { return t.i == j || t.j == j; }))
    return;
  // The column is fixed at 1, so its objective coefficient is the constant itself.
  f.objcon += f.obj[j];
  f.col_names.pop_back();
  f.obj.pop_back();
  f.lb.pop_back();
  f.ub.pop_back();
  f.vtype.pop_back();
}

// Coefficients and weights must be finite, while bounds and sides may be infinite but not NaN. It
// runs after the constant has been added to objcon, so that sum is covered too.
void check_values(const FileModel &f, const std::string &path) {
  auto finite = [](const std::vector<double> &v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
  };
  auto not_nan = [](const std::vector<double> &v) {
    return std::none_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
  };
  bool quad_finite =
      std::all_of(f.quad.begin(), f.quad.end(), [](const FileModel::QuadTerm &t) { return std::isfinite(t.q); });
  if (!finite(f.obj) || !finite(f.row_val) || !quad_finite || !finite(f.sos_weight) || !std::isfinite(f.objcon))
    unreadable(path, "a coefficient is infinite or not a number");
  if (!not_nan(f.lb) || !not_nan(f.ub) || !not_nan(f.row_lower) || !not_nan(f.row_upper))
    unreadable(path, "a bound or right-hand side is not a number");
  for (int type : f.sos_type)
    if (type != TVR_SOS_TYPE1 && type != TVR_SOS_TYPE2)
      unreadable(path, "an SOS constraint of a type other than 1 or 2");
}

// The writers' 1e30 becomes TVR_INFINITY, and 1e29 stays a finite bound.
double model_bound(double v) { return v >= kFileInfinity ? TVR_INFINITY : v <= -kFileInfinity ? -TVR_INFINITY : v; }

// Columns are added first, as rows, quadratic terms and SOS sets refer to them by index.
OwnedModel build(const TVRenv &env, const FileModel &f, const std::string &path) {
  ModelBuilder b(env, f.name);
  for (int j = 0; j < f.ncols(); ++j)
    b.add_var(f.obj[j], model_bound(f.lb[j]), model_bound(f.ub[j]), f.vtype[j], f.col_names[j]);
  // Groups the quadratic terms by row in one pass; the pointers stay valid because f isn't changed
  // here.
  std::vector<std::vector<const FileModel::QuadTerm *>> row_quad(f.nrows());
  for (const FileModel::QuadTerm &t : f.quad) {
    if (t.row >= 0)
      row_quad[t.row].push_back(&t);
    else
      b.add_objective_term(std::min(t.i, t.j), std::max(t.i, t.j), t.q);
  }
  for (int i = 0; i < f.nrows(); ++i) {
    std::vector<int> ind(f.row_ind.begin() + f.row_beg[i], f.row_ind.begin() + f.row_beg[i + 1]);
    std::vector<double> val(f.row_val.begin() + f.row_beg[i], f.row_val.begin() + f.row_beg[i + 1]);
    double lower = model_bound(f.row_lower[i]), upper = model_bound(f.row_upper[i]);
    if (row_quad[i].empty()) {
      b.add_row(ind, val, lower, upper, f.row_names[i]);
      continue;
    }
    std::vector<int> qi, qj;
    std::vector<double> q;
    for (const FileModel::QuadTerm *t : row_quad[i]) {  // x_j x_i as x_i x_j: the files list both halves
      qi.push_back(std::min(t->i, t->j));
      qj.push_back(std::max(t->i, t->j));
      q.push_back(t->q);
    }
    // A quadratic constraint takes one sense and one right-hand side, so two different finite
    // sides can't be passed on.
    if (lower > -kInfinite && upper < kInfinite && lower != upper)
      unreadable(path, "the quadratic constraint '" + f.row_names[i] + "' has two sides");
    // Sides 4 and 4 give "= 4", minus infinity and 4 give "<= 4", 2 and infinity give ">= 2".
    // Equality has to be tested first, since the later tests would call it ">=".
    char sense = lower == upper ? TVR_EQUAL : lower <= -kInfinite ? TVR_LESS_EQUAL : TVR_GREATER_EQUAL;
    b.add_qconstr(ind, val, qi, qj, q, sense, sense == TVR_GREATER_EQUAL ? lower : upper, f.row_names[i]);
  }
  for (size_t s = 0; s < f.sos_type.size(); ++s)
    b.add_sos(f.sos_type[s], std::vector<int>(f.sos_ind.begin() + f.sos_beg[s], f.sos_ind.begin() + f.sos_beg[s + 1]),
              std::vector<double>(f.sos_weight.begin() + f.sos_beg[s], f.sos_weight.begin() + f.sos_beg[s + 1]));
  b.set_objective(f.sense, f.objcon);
  return b.finish();
}

}  // namespace

// The null test comes first because format_of builds a std::string from the name.
bool is_readable_model_file(const char *filename) { return filename && format_of(filename) != Format::none; }

TVRmodel *read_model(const TVRenv &env, const char *filename) {
  require(filename, "file name");
  Format format = format_of(filename);
  if (format == Format::none)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Cannot read '") + filename +
                                         "' as a model: model files are .mps or .lp, also gzip-compressed (.mps.gz, "
                                         ".lp.gz)");
  std::string text = file_text(filename);
  FileModel f = format == Format::mps ? read_mps(std::move(text), filename) : read_lp(std::move(text), filename);
  if (format == Format::lp) {
    // This goes before take_constant_column: in a model without variables the LP writer's empty
    // row names the constant's column, and that mention would keep the column in the model.
    drop_empty_row(f);
    join_lower_sides(f);
  }
  take_constant_column(f);
  check_values(f, filename);
  // Ownership passes to the caller with the raw pointer.
  return build(env, f, filename).release();
}

}  // namespace tvr
