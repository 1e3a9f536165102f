// The simplex basis of the last LP solve: its head and the near-singular directions of its matrix.
#include <algorithm>
#include <cmath>
#include <vector>

#include "files/basis_files.hpp"
#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "engine/engine.hpp"
#include "runs/solve_state.hpp"

namespace tvr {
namespace {

// Dense Jacobi costs O(m^3) per sweep; beyond this the call is refused rather than hanging.
constexpr int kMaxSingularRows = 1000;
constexpr int kMaxSweeps = 60;

// Basic structural columns in index order, then basic slacks (n + row) in row order.
std::vector<int> basis_head(TVRmodel &m) {
  if (solve_in_progress(m)) fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress");
  const Solution &s = lp_basis(m);
  int n = m.applied[kVar], rows = m.applied[kConstr];
  std::vector<int> head;
  for (int j = 0; j < n; ++j)
    if (s.vbasis[j] == 0) head.push_back(j);
  for (int i = 0; i < rows; ++i)
    if (s.cbasis[i] == 0) head.push_back(n + i);
  if (static_cast<int>(head.size()) != rows)
    fail(TVR_ERROR_DATA_NOT_AVAILABLE, "The basis of the last solve is not complete");
  return head;
}

// One-sided Jacobi on the columns of the dense column-major a (size x size); answers the unit right
// singular vector of the smallest singular value.
std::vector<double> smallest_right_vector(std::vector<double> a, int size) {
  if (size == 0) return {};
  std::vector<double> v(static_cast<size_t>(size) * size, 0.0);
  for (int k = 0; k < size; ++k) v[static_cast<size_t>(k) * size + k] = 1.0;
  auto col = [size](std::vector<double> &x, int k) { return x.data() + static_cast<size_t>(k) * size; };
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < size - 1; ++p)
      for (int q = p + 1; q < size; ++q) {
        double *ap = col(a, p), *aq = col(a, q);
        double alpha = 0.0, beta = 0.0, gamma = 0.0;
        for (int i = 0; i < size; ++i) {
          alpha += ap[i] * ap[i];
          beta += aq[i] * aq[i];
          gamma += ap[i] * aq[i];
        }
        if (gamma == 0.0 || std::fabs(gamma) <= 1e-15 * std::sqrt(alpha * beta)) continue;
        rotated = true;
        double zeta = (beta - alpha) / (2.0 * gamma);
        double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        double *vp = col(v, p), *vq = col(v, q);
        for (int i = 0; i < size; ++i) {
          double x = ap[i], y = aq[i];
          ap[i] = c * x - s * y;
          aq[i] = s * x + c * y;
          x = vp[i];
          y = vq[i];
          vp[i] = c * x - s * y;
          vq[i] = s * x + c * y;
        }
      }
    if (!rotated) break;
  }
  int best = 0;
  double best_norm = INFINITY;
  for (int k = 0; k < size; ++k) {
    const double *ak = col(a, k);
    double norm = 0.0;
    for (int i = 0; i < size; ++i) norm += ak[i] * ak[i];
    if (norm < best_norm) best_norm = norm, best = k;  // first of equals: deterministic
  }
  std::vector<double> out(col(v, best), col(v, best) + size);
  // The sign of a singular vector is arbitrary: make its largest entry positive.
  auto largest =
      std::max_element(out.begin(), out.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  if (*largest < 0)
    for (double &x : out) x = -x;
  return out;
}

void singular_vectors(TVRmodel &m, double *v1, double *v2) {
  std::vector<int> head = basis_head(m);
  int rows = m.applied[kConstr], n = m.applied[kVar];
  if (rows > kMaxSingularRows)
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED,
         "Too many constraints for singular vectors (at most " + std::to_string(kMaxSingularRows) + ")");
  std::vector<int> position(static_cast<size_t>(n) + rows, -1);
  for (int k = 0; k < rows; ++k) position[head[k]] = k;
  // b: the basis matrix, column-major; bt: its transpose. A slack column is the unit column of its row.
  std::vector<double> b(static_cast<size_t>(rows) * rows, 0.0), bt(b.size(), 0.0);
  auto put = [&](int row, int k, double value) {
    b[static_cast<size_t>(k) * rows + row] = value;
    bt[static_cast<size_t>(row) * rows + k] = value;
  };
  for (int i = 0; i < rows; ++i) {
    for (int64_t e = m.rows.beg[i]; e < m.rows.beg[i + 1]; ++e)
      if (int k = position[m.rows.ind[e]]; k >= 0) put(i, k, m.rows.val[e]);
    if (int k = position[n + i]; k >= 0) put(i, k, 1.0);
  }
  std::vector<double> left = smallest_right_vector(std::move(bt), rows);
  std::vector<double> right = smallest_right_vector(std::move(b), rows);
  std::copy(left.begin(), left.end(), v1);
  std::copy(right.begin(), right.end(), v2);
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRgetBasisHead(TVRmodel *model, int *bhead) {
  return tvr::call("TVRgetBasisHead", model, [&](TVRmodel &m) {
    std::vector<int> head = tvr::basis_head(m);
    if (!head.empty()) tvr::require(bhead, "basis head array");
    std::copy(head.begin(), head.end(), bhead);
  });
}

int TVRsingularvectors(TVRmodel *model, double *v1, double *v2) {
  return tvr::call("TVRsingularvectors", model, [&](TVRmodel &m) {
    if (m.applied[tvr::kConstr] > 0) {
      tvr::require(v1, "first vector array");
      tvr::require(v2, "second vector array");
    }
    tvr::singular_vectors(m, v1, v2);
  });
}

}  // extern "C"
