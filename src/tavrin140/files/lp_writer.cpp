// The LP text format of the applied model. Names as NameFormat::kLp gives them; the objective
// constant on its own column (constant_column). A model without constraints gets the empty row
// "EmptyRow: 0 x >= 0" (x its first column): GLPK's reader needs a constraint.

#include <unordered_set>

#include "files/model_files.hpp"

namespace tvr {
namespace {

class LpWriter {
 public:
  LpWriter(const TVRmodel &m, std::ostream &out)
      : m_(m),
        out_(out),
        nvars_(m.applied[kVar]),
        vars_(file_names(m.vars.name, nvars_, "C", NameFormat::kLp)),
        rows_(file_names(m.rows.name, m.applied[kConstr], "R", NameFormat::kLp)),
        qrows_(file_names(m.qconstrs.name, m.applied[kQConstr], "QC", NameFormat::kLp)),
        constant_(constant_column(m, vars_)) {
    // the format has no two-sided rows: the lower side is a row "<name>_low"; no two rows and
    // not the objective share a name
    std::unordered_set<std::string> taken(rows_.begin(), rows_.end());
    taken.insert(qrows_.begin(), qrows_.end());
    lows_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (m.rows.range_lower[i] <= -TVR_INFINITY) continue;
      lows_[i] = rows_[i] + "_low";
      while (!taken.insert(lows_[i]).second) lows_[i] += "_";
    }
    while (taken.count(obj_)) obj_ += "_";
  }

  void write() {
    check_writable_model(m_);
    out_ << "\\ Model " << comment_text(m_.name) << "\n";
    out_ << (m_.sense < 0 ? "Maximize" : "Minimize") << "\n " << obj_ << ":";
    objective();
    out_ << "\nSubject To\n";
    linear_rows();
    quadratic_rows();
    bounds();
    types();
    sos();
    out_ << "End\n";
  }

 private:
  void term(double coef, const std::string &name, bool first) {
    if (coef < 0) {
      out_ << " - " << number(-coef) << " " << name;
    } else {
      out_ << (first ? " " : " + ") << number(coef) << " " << name;
    }
  }

  void linear(const int *ind, const double *val, int64_t n) {
    for (int64_t k = 0; k < n; ++k) term(val[k], vars_[ind[k]], k == 0);
    if (n == 0 && nvars_ > 0) out_ << " 0 " << vars_[0];  // a row needs a term
  }

  // [ ... ] with q x_i x_j written as is, scaled by `scale` (2 in the objective, which ends in / 2)
  void quadratic(const UpperTerms &q, double scale, bool after_linear) {
    if (q.val.empty()) return;
    out_ << (after_linear ? " + [" : " [");
    for (size_t k = 0; k < q.val.size(); ++k) {
      double v = scale * q.val[k];
      out_ << (k == 0 ? (v < 0 ? " -" : "") : (v < 0 ? " -" : " +")) << " " << number(v < 0 ? -v : v) << " ";
      if (q.row[k] == q.col[k]) {
        out_ << vars_[q.row[k]] << " ^ 2";
      } else {
        out_ << vars_[q.row[k]] << " * " << vars_[q.col[k]];
      }
    }
    out_ << " ]";
  }

  // Every variable has a term, if only 0, in order: readers number the columns as they first appear
  // (so the file keeps the model's order), and COIN-OR's refuses a variable that appears nowhere.
  void objective() {
    bool any = nvars_ > 0;  // then the quadratic part and the constant follow a term
    for (int j = 0; j < nvars_; ++j) term(m_.vars.obj[j], vars_[j], j == 0);
    const QuadTerms &q = m_.qobj;
    UpperTerms upper = upper_triangle(q.row, q.col, q.val, 0, static_cast<int64_t>(q.val.size()));
    quadratic(upper, 2.0, any);
    if (!upper.val.empty()) out_ << " / 2";
    if (!constant_.empty()) term(m_.objcon, constant_, !any);
  }

  static const char *relation(char sense) { return sense == '<' ? "<=" : sense == '>' ? ">=" : "="; }

  void linear_rows() {
    const RowTable &r = m_.rows;
    int n = m_.applied[kConstr];
    const std::string &first = nvars_ > 0 ? vars_[0] : constant_;
    if (n == 0 && m_.applied[kQConstr] == 0 && !first.empty()) out_ << " EmptyRow: 0 " << first << " >= 0\n";
    for (int i = 0; i < n; ++i) {
      auto row = [&](const std::string &name, char sense, double rhs) {
        out_ << " " << name << ":";
        linear(r.ind.data() + r.beg[i], r.val.data() + r.beg[i], r.beg[i + 1] - r.beg[i]);
        out_ << " " << relation(sense) << " " << side_number(rhs) << "\n";
      };
      row(rows_[i], r.sense[i], r.rhs[i]);
      if (!lows_[i].empty()) row(lows_[i], '>', r.range_lower[i]);
    }
  }

  void quadratic_rows() {
    const QConstrTable &q = m_.qconstrs;
    int n = m_.applied[kQConstr];
    for (int i = 0; i < n; ++i) {
      out_ << " " << qrows_[i] << ":";
      int64_t nlin = q.lbeg[i + 1] - q.lbeg[i];
      for (int64_t k = 0; k < nlin; ++k) term(q.lval[q.lbeg[i] + k], vars_[q.lind[q.lbeg[i] + k]], k == 0);
      quadratic(upper_triangle(q.qrow, q.qcol, q.qval, q.qbeg[i], q.qbeg[i + 1]), 1.0, nlin > 0);
      out_ << " " << relation(q.sense[i]) << " " << side_number(q.rhs[i]) << "\n";
    }
  }

  static std::string bound(double v) {
    if (v >= TVR_INFINITY) return "+inf";
    if (v <= -TVR_INFINITY) return "-inf";
    return number(v);
  }

  bool binary(int j) const {
    Bounds b = column_bounds(m_, j);
    return m_.vars.vtype[j] == TVR_BINARY && b.lb == 0.0 && b.ub == 1.0;
  }

  void bounds() {
    out_ << "Bounds\n";
    for (int j = 0; j < nvars_; ++j) {
      auto [lb, ub] = column_bounds(m_, j);
      if (binary(j) || (lb == 0.0 && ub >= TVR_INFINITY)) continue;
      if (lb <= -TVR_INFINITY && ub >= TVR_INFINITY) {
        out_ << " " << vars_[j] << " free\n";
      } else {
        out_ << " " << bound(lb) << " <= " << vars_[j] << " <= " << bound(ub) << "\n";
      }
    }
    if (!constant_.empty()) out_ << " " << constant_ << " = 1\n";
  }

  template <class Member>
  void section(const char *title, Member member) {
    bool any = false;
    for (int j = 0; j < nvars_; ++j)
      if (member(j)) {
        if (!any) out_ << title << "\n";
        out_ << " " << vars_[j] << "\n";
        any = true;
      }
  }

  void types() {
    auto type = [&](int j) { return m_.vars.vtype[j]; };
    section("Binaries", [&](int j) { return binary(j); });
    section("Generals", [&](int j) {
      return type(j) == TVR_INTEGER || type(j) == TVR_SEMIINT || (type(j) == TVR_BINARY && !binary(j));
    });
    section("Semi-Continuous", [&](int j) { return type(j) == TVR_SEMICONT || type(j) == TVR_SEMIINT; });
  }

  void sos() {
    const SosTable &s = m_.sos;
    int n = m_.applied[kSos];
    if (n == 0) return;
    out_ << "SOS\n";
    for (int i = 0; i < n; ++i) {
      out_ << " s" << i << ": S" << s.type[i] << "::";
      for (int64_t k = s.beg[i]; k < s.beg[i + 1]; ++k) out_ << " " << vars_[s.ind[k]] << ":" << number(s.weight[k]);
      out_ << "\n";
    }
  }

  const TVRmodel &m_;
  std::ostream &out_;
  int nvars_;
  std::vector<std::string> vars_, rows_, qrows_;
  std::vector<std::string> lows_;  // the lower side's row of a two-sided row, else empty
  std::string constant_;           // the column that carries the objective constant, if any
  std::string obj_ = "obj";
};

}  // namespace

void write_lp(const TVRmodel &m, std::ostream &out) { LpWriter(m, out).write(); }

}  // namespace tvr
