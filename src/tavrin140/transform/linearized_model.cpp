// The linearized model: every product in the quadratic objective and the quadratic constraints
// that involves a binary variable becomes a new variable z with exact linear rows. For binaries
// x and y: z <= x, z <= y, z >= x + y - 1 (x * x is x). For a binary x and a variable y with
// finite bounds L <= y <= U: L x <= z <= U x, y - U (1 - x) <= z <= y - L (1 - x). Quadratic
// constraints become linear ones with the same names. A product without a binary factor, or
// with an unbounded other factor, has no exact linear form and is refused, as are general and
// nonlinear constraints.
#include <algorithm>
#include <map>

#include "store/constrs.hpp"
#include "store/failure.hpp"
#include "store/update.hpp"
#include "store/vars.hpp"
#include "transform/derived_models.hpp"

namespace tvr {
namespace {

class Linearizer {
 public:
  explicit Linearizer(TVRmodel &d) : d_(d) {}

  bool binary(int j) const {
    char t = d_.vars.vtype[j];
    return t == TVR_BINARY || (t == TVR_INTEGER && d_.vars.lb[j] >= 0.0 && d_.vars.ub[j] <= 1.0);
  }

  // The linear terms that stand for v * x_i * x_j, added to `terms`.
  void linearize(int i, int j, double v, std::map<int, double> &terms) {
    if (i == j && binary(i)) {
      terms[i] += v;
      return;
    }
    if (!binary(i)) std::swap(i, j);
    if (!binary(i)) fail(TVR_ERROR_NOT_SUPPORTED, "Only products with a binary factor can be linearized");
    if (!binary(j) && (d_.vars.lb[j] <= -kInfinite || d_.vars.ub[j] >= kInfinite))
      fail(TVR_ERROR_NOT_SUPPORTED, "A product of a binary and an unbounded variable cannot be linearized");
    std::pair<int, int> key = std::minmax(i, j);
    auto found = products_.find(key);
    int z = found != products_.end() ? found->second : new_product(i, j);
    products_.emplace(key, z);
    terms[z] += v;
  }

  // The rows of every product variable made, after the variables have been applied.
  void add_product_rows() {
    for (const Pending &p : pending_) {
      int x = p.x, y = p.y, z = p.z;
      if (binary(y)) {
        row({z, x}, {1, -1}, TVR_LESS_EQUAL, 0);
        row({z, y}, {1, -1}, TVR_LESS_EQUAL, 0);
        row({z, x, y}, {1, -1, -1}, TVR_GREATER_EQUAL, -1);
      } else {
        double lo = p.lower, up = p.upper;
        row({z, x}, {1, -up}, TVR_LESS_EQUAL, 0);
        row({z, x}, {1, -lo}, TVR_GREATER_EQUAL, 0);
        row({z, y, x}, {1, -1, -up}, TVR_GREATER_EQUAL, -up);
        row({z, y, x}, {1, -1, -lo}, TVR_LESS_EQUAL, -lo);
      }
    }
  }

  void row(std::map<int, double> terms, char sense, double rhs, const std::string &name) {
    std::vector<int> ind;
    std::vector<double> val;
    for (auto [j, v] : terms) ind.push_back(j), val.push_back(v);
    append_row(d_, static_cast<int>(ind.size()), ind.data(), val.data(), sense, rhs, -TVR_INFINITY, name.c_str());
  }

 private:
  struct Pending {
    int x, y, z;
    double lower, upper;
  };

  int new_product(int x, int y) {
    int z = d_.vars.size();
    double lo = binary(y) ? 0.0 : d_.vars.lb[y], up = binary(y) ? 1.0 : d_.vars.ub[y];
    std::string name = element_name(d_.vars.name, x, "C") + "*" + element_name(d_.vars.name, y, "C");
    add_var(d_, 0, nullptr, nullptr, 0.0, std::min(0.0, lo), std::max(0.0, up), TVR_CONTINUOUS, name.c_str());
    pending_.push_back({x, y, z, lo, up});
    return z;
  }

  void row(const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs) {
    append_row(d_, static_cast<int>(ind.size()), ind.data(), val.data(), sense, rhs, -TVR_INFINITY, nullptr);
  }

  TVRmodel &d_;
  std::map<std::pair<int, int>, int> products_;
  std::vector<Pending> pending_;
};

}  // namespace

OwnedModel linearized_model(const TVRmodel &m) {
  if (m.applied[kGenConstr] > 0 || m.applied[kNLConstr] > 0)
    fail(TVR_ERROR_NOT_SUPPORTED, "Linearizing general or nonlinear constraints is not supported");
  OwnedModel d = applied_copy(m);
  Linearizer lin(*d);
  std::map<int, double> objective;
  const QuadTerms &q = m.qobj;
  for (size_t k = 0; k < q.val.size(); ++k) lin.linearize(q.row[k], q.col[k], q.val[k], objective);
  const QConstrTable &qc = m.qconstrs;
  std::vector<std::map<int, double>> rows(m.applied[kQConstr]);
  for (int i = 0; i < m.applied[kQConstr]; ++i) {
    for (int64_t k = qc.lbeg[i]; k < qc.lbeg[i + 1]; ++k) rows[i][qc.lind[k]] += qc.lval[k];
    for (int64_t k = qc.qbeg[i]; k < qc.qbeg[i + 1]; ++k) lin.linearize(qc.qrow[k], qc.qcol[k], qc.qval[k], rows[i]);
  }
  apply_pending(*d);
  lin.add_product_rows();
  for (int i = 0; i < m.applied[kQConstr]; ++i)
    lin.row(rows[i], qc.sense[i], qc.rhs[i], element_name(qc.name, i, "QC"));
  apply_pending(*d);
  for (auto [j, v] : objective) d->vars.obj.set(j, d->vars.obj[j] + v);
  d->qobj = QuadTerms{};
  d->qconstrs.truncate(0);
  d->applied[kQConstr] = 0;
  return d;
}

}  // namespace tvr
