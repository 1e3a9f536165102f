// The free MPS format of the applied model (quadratic objective in QUADOBJ, quadratic constraints
// in QCMATRIX, two-sided rows in RANGES). "FREE" on the NAME line keeps readers that guess the
// format by the layout of a line (COIN-OR's) from reading it as fixed format.
#include <algorithm>
#include <cmath>

#include "files/model_files.hpp"

namespace tvr {
namespace {

class MpsWriter {
 public:
  MpsWriter(const TVRmodel &m, std::ostream &out)
      : m_(m),
        out_(out),
        nvars_(m.applied[kVar]),
        nrows_(m.applied[kConstr]),
        nqc_(m.applied[kQConstr]),
        vars_(file_names(m.vars.name, nvars_, "C", NameFormat::kMps)),
        rows_(file_names(m.rows.name, nrows_, "R", NameFormat::kMps)),
        qrows_(file_names(m.qconstrs.name, nqc_, "QC", NameFormat::kMps)),
        constant_(constant_column(m, vars_)) {
    // the objective row's name must differ from every constraint's
    for (bool clash = true; clash;) {
      clash = false;
      for (const auto *names : {&rows_, &qrows_})
        for (const std::string &n : *names) clash = clash || n == obj_;
      if (clash) obj_ += "_";
    }
  }

  void write() {
    check_writable_model(m_);
    out_ << "NAME " << (mps_keeps(m_.name) ? m_.name : "model") << " FREE\n";
    if (m_.sense < 0) out_ << "OBJSENSE\n    MAX\n";
    rows();
    columns();
    rhs();
    ranges();
    bounds();
    quadratic_objective();
    quadratic_constraints();
    sos();
    out_ << "ENDATA\n";
  }

 private:
  static char row_type(char sense) { return sense == '<' ? 'L' : sense == '>' ? 'G' : 'E'; }

  void rows() {
    out_ << "ROWS\n N  " << obj_ << "\n";
    for (int i = 0; i < nrows_; ++i) out_ << " " << row_type(m_.rows.sense[i]) << "  " << rows_[i] << "\n";
    for (int i = 0; i < nqc_; ++i) out_ << " " << row_type(m_.qconstrs.sense[i]) << "  " << qrows_[i] << "\n";
  }

  void columns() {
    // column-wise entries of the linear rows and the linear parts of quadratic rows
    std::vector<std::vector<std::pair<const std::string *, double>>> cols(nvars_);
    for (int j = 0; j < nvars_; ++j)
      if (m_.vars.obj[j] != 0.0) cols[j].push_back({&obj_, m_.vars.obj[j]});
    const RowTable &r = m_.rows;
    for (int i = 0; i < nrows_; ++i)
      for (int64_t k = r.beg[i]; k < r.beg[i + 1]; ++k) cols[r.ind[k]].push_back({&rows_[i], r.val[k]});
    const QConstrTable &q = m_.qconstrs;
    for (int i = 0; i < nqc_; ++i)
      for (int64_t k = q.lbeg[i]; k < q.lbeg[i + 1]; ++k) cols[q.lind[k]].push_back({&qrows_[i], q.lval[k]});
    out_ << "COLUMNS\n";
    bool in_integers = false;  // a run of integer columns goes between one pair of markers
    for (int j = 0; j <= nvars_; ++j) {
      char t = j < nvars_ ? m_.vars.vtype[j] : TVR_CONTINUOUS;
      bool integer = t == TVR_INTEGER || t == TVR_BINARY || t == TVR_SEMIINT;
      if (integer != in_integers) out_ << "    MARKER  'MARKER'  " << (integer ? "'INTORG'" : "'INTEND'") << "\n";
      in_integers = integer;
      if (j == nvars_) break;
      if (cols[j].empty()) out_ << "    " << vars_[j] << "  " << obj_ << "  0\n";  // every column is listed
      for (const auto &[row, v] : cols[j]) out_ << "    " << vars_[j] << "  " << *row << "  " << number(v) << "\n";
    }
    if (!constant_.empty()) out_ << "    " << constant_ << "  " << obj_ << "  " << number(m_.objcon) << "\n";
  }

  void rhs() {
    out_ << "RHS\n";
    for (int i = 0; i < nrows_; ++i)
      if (m_.rows.rhs[i] != 0.0) out_ << "    RHS  " << rows_[i] << "  " << side_number(m_.rows.rhs[i]) << "\n";
    for (int i = 0; i < nqc_; ++i)
      if (m_.qconstrs.rhs[i] != 0.0)
        out_ << "    RHS  " << qrows_[i] << "  " << side_number(m_.qconstrs.rhs[i]) << "\n";
  }

  void ranges() {
    bool any = false;
    for (int i = 0; i < nrows_; ++i) {
      double lower = m_.rows.range_lower[i];
      if (lower <= -TVR_INFINITY) continue;
      if (!any) out_ << "RANGES\n";
      any = true;
      out_ << "    RNG  " << rows_[i] << "  " << number(m_.rows.rhs[i] - lower) << "\n";  // an L row: [rhs-R, rhs]
    }
  }

  void bound(const char *type, int j, double v) {
    out_ << " " << type << " BND  " << vars_[j] << "  " << number(v) << "\n";
  }
  void bound(const char *type, int j) { out_ << " " << type << " BND  " << vars_[j] << "\n"; }

  // Every bound that differs from [0, +inf) is written. An integer column also gets its upper bound
  // when it has none (PL): some readers take an integer column without bounds as binary.
  void bounds() {
    out_ << "BOUNDS\n";
    for (int j = 0; j < nvars_; ++j) {
      auto [lb, ub] = column_bounds(m_, j);
      char t = m_.vars.vtype[j];
      if (t == TVR_BINARY && lb == 0.0 && ub == 1.0) {
        bound("BV", j);
        continue;
      }
      bool integer = t == TVR_INTEGER || t == TVR_BINARY;
      bool lb_inf = lb <= -TVR_INFINITY, ub_inf = ub >= TVR_INFINITY;
      if (lb_inf && ub_inf) {
        bound("FR", j);
        continue;
      }
      if (lb_inf) bound("MI", j);
      if (!lb_inf && (lb != 0.0 || (!ub_inf && ub < 0.0)))  // a negative UP may move lb
        bound("LO", j, std::min(lb, TVR_INFINITY));         // "inf" is no number to the readers
      if (t == TVR_SEMICONT || t == TVR_SEMIINT) {
        bound("SC", j, ub_inf ? TVR_INFINITY : ub);
      } else if (!ub_inf) {
        // COIN-OR's reader takes -1e100 as the mark of a missing number and refuses it as a bound:
        // an upper bound of minus infinity goes further out, where every reader still reads it so.
        bound("UP", j, ub <= -TVR_INFINITY ? -1e300 : ub);
      } else if (integer) {
        bound("PL", j);
      }
    }
    if (!constant_.empty()) out_ << " FX BND  " << constant_ << "  1\n";
  }

  // x'Qx/2 with Q symmetric: a term q x_i x_j (i < j) is Q_ij = q, a term q x_i^2 is Q_ii = 2q
  void quadratic_objective() {
    const QuadTerms &q = m_.qobj;
    UpperTerms t = upper_triangle(q.row, q.col, q.val, 0, static_cast<int64_t>(q.val.size()));
    if (t.val.empty()) return;
    out_ << "QUADOBJ\n";
    for (size_t k = 0; k < t.val.size(); ++k)
      out_ << "    " << vars_[t.row[k]] << "  " << vars_[t.col[k]] << "  "
           << number(t.row[k] == t.col[k] ? 2 * t.val[k] : t.val[k]) << "\n";
  }

  // x'Qx with Q symmetric and listed in full: q x_i x_j (i < j) is Q_ij = Q_ji = q/2
  void quadratic_constraints() {
    const QConstrTable &q = m_.qconstrs;
    for (int i = 0; i < nqc_; ++i) {
      UpperTerms t = upper_triangle(q.qrow, q.qcol, q.qval, q.qbeg[i], q.qbeg[i + 1]);
      out_ << "QCMATRIX  " << qrows_[i] << "\n";
      for (size_t k = 0; k < t.val.size(); ++k) {
        if (t.row[k] == t.col[k]) {
          out_ << "    " << vars_[t.row[k]] << "  " << vars_[t.col[k]] << "  " << number(t.val[k]) << "\n";
          continue;
        }
        std::string half = number(t.val[k] / 2);
        out_ << "    " << vars_[t.row[k]] << "  " << vars_[t.col[k]] << "  " << half << "\n";
        out_ << "    " << vars_[t.col[k]] << "  " << vars_[t.row[k]] << "  " << half << "\n";
      }
    }
  }

  // a set's line gives its type and name, each member's line the column and its weight
  void sos() {
    const SosTable &s = m_.sos;
    int n = m_.applied[kSos];
    if (n == 0) return;
    out_ << "SOS\n";
    for (int i = 0; i < n; ++i) {
      out_ << " S" << s.type[i] << "  s" << i << "\n";
      for (int64_t k = s.beg[i]; k < s.beg[i + 1]; ++k)
        out_ << "    " << vars_[s.ind[k]] << "  " << number(s.weight[k]) << "\n";
    }
  }

  const TVRmodel &m_;
  std::ostream &out_;
  int nvars_, nrows_, nqc_;
  std::vector<std::string> vars_, rows_, qrows_;
  std::string constant_;  // the column that carries the objective constant, if any
  std::string obj_ = "OBJ";
};

}  // namespace

void write_mps(const TVRmodel &m, std::ostream &out) { MpsWriter(m, out).write(); }

}  // namespace tvr
