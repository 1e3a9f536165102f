// TVRXloadmodel: a whole model at once from column-wise data.
#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model_lifetime.hpp"
#include "store/terms.hpp"
#include "store/vars.hpp"

namespace tvr {
namespace {

struct ColumnData {
  int numvars, numconstrs;
  const size_t *vbeg;
  const int *vlen, *vind;
  const double *vval;
};

// Answers the number of entries.
int64_t check_column_data(const ColumnData &c) {
  if (c.numvars == 0) return 0;
  int64_t nnz = 0;
  require(c.vbeg, "column starts");
  require(c.vlen, "column lengths");
  for (int j = 0; j < c.numvars; ++j) {
    if (c.vlen[j] < 0) fail(TVR_ERROR_INVALID_ARGUMENT, "Negative column length");
    if (c.vlen[j] == 0) continue;
    nnz += c.vlen[j];
    require(c.vind, "row indices");
    require(c.vval, "coefficients");
    for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) {
      if (c.vind[k] < 0 || c.vind[k] >= c.numconstrs)
        fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Row index " + std::to_string(c.vind[k]) + " out of range");
      check_not_nan(c.vval[k], "Coefficient");
    }
  }
  return nnz;
}

// Runs work(part) for part 0..parts-1, on as many threads.
template <class Work>
void in_parallel(int parts, Work work) {
  std::vector<std::thread> threads;
  for (int t = 1; t < parts; ++t) threads.emplace_back(work, t);
  work(0);
  for (std::thread &t : threads) t.join();
}

// The rows of the columns, each in normal form. A counting sort in two rounds: entries first go to
// blocks of rows (few output streams, written in order), then each block, small enough to stay in
// cache, goes to its rows. One round over all rows at once would miss the cache on every entry.
// Large models use a few threads: each takes a range of columns, then a share of the blocks.
void fill_rows(RowTable &r, const ColumnData &c, int64_t nnz) {
  constexpr int kBlockBits = 13;  // rows per block: 8192
  const int blocks = (c.numconstrs >> kBlockBits) + 1;
  const int parts =
      static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(nnz >> 20, std::thread::hardware_concurrency()), 1, 4));
  auto columns_of = [&](int part) {
    return std::pair(static_cast<int>(int64_t(c.numvars) * part / parts),
                     static_cast<int>(int64_t(c.numvars) * (part + 1) / parts));
  };
  // fill[part][b]: where part's entries of block b go; a block holds its parts in column order.
  std::vector<std::vector<int64_t>> fill(parts, std::vector<int64_t>(blocks, 0));
  in_parallel(parts, [&](int part) {
    auto [first_col, last_col] = columns_of(part);
    for (int j = first_col; j < last_col; ++j)
      for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) ++fill[part][c.vind[k] >> kBlockBits];
  });
  std::vector<int64_t> block_at(blocks + 1, 0);
  for (int b = 0; b < blocks; ++b) {
    int64_t at = block_at[b];
    for (int part = 0; part < parts; ++part) at += std::exchange(fill[part][b], at);
    block_at[b + 1] = at;
  }
  // Entries go straight to their block's share of the row arrays, then each block is sorted by
  // row through a small scratch copy that stays in cache.
  PodVector<uint16_t> entry_row;  // within its block
  entry_row.resize_for_overwrite(nnz);
  r.beg.assign(c.numconstrs + 1, 0);
  r.ind.resize_for_overwrite(nnz);
  r.val.resize_for_overwrite(nnz);
  in_parallel(parts, [&](int part) {
    auto [first_col, last_col] = columns_of(part);
    std::vector<int64_t> &at = fill[part];
    for (int j = first_col; j < last_col; ++j)
      for (size_t k = c.vbeg[j]; k < c.vbeg[j] + c.vlen[j]; ++k) {
        int64_t e = at[c.vind[k] >> kBlockBits]++;
        entry_row[e] = static_cast<uint16_t>(c.vind[k] & ((1 << kBlockBits) - 1));
        r.ind[e] = j;
        r.val[e] = c.vval[k];
      }
  });
  in_parallel(parts, [&](int part) {
    std::vector<int64_t> row_at;
    std::vector<uint16_t> rows;
    std::vector<int> cols;
    std::vector<double> vals;
    for (int b = part; b < blocks; b += parts) {
      const int first_row = b << kBlockBits, last_row = std::min(c.numconstrs, first_row + (1 << kBlockBits));
      const int64_t begin = block_at[b], end = block_at[b + 1];
      rows.assign(entry_row.begin() + begin, entry_row.begin() + end);
      cols.assign(r.ind.begin() + begin, r.ind.begin() + end);
      vals.assign(r.val.begin() + begin, r.val.begin() + end);
      row_at.assign(last_row - first_row + 1, 0);
      for (uint16_t row : rows) ++row_at[row + 1];
      row_at[0] = begin;
      for (int i = first_row; i < last_row; ++i) {
        row_at[i - first_row + 1] += row_at[i - first_row];
        r.beg[i + 1] = row_at[i - first_row + 1];
      }
      // Entries keep their column order within a row: each row's list is sorted.
      for (size_t e = 0; e < rows.size(); ++e) {
        int64_t at = row_at[rows[e]]++;
        r.ind[at] = cols[e];
        r.val[at] = vals[e];
      }
    }
  });
  int64_t out = 0, first = 0;
  for (int i = 0; i < c.numconstrs; ++i) {  // only duplicates and zeros to drop
    int64_t end = r.beg[i + 1];
    int kept = normalize_terms(static_cast<int>(end - first), r.ind.data() + first, r.val.data() + first);
    if (out != first) {
      std::copy(r.ind.begin() + first, r.ind.begin() + first + kept, r.ind.begin() + out);
      std::copy(r.val.begin() + first, r.val.begin() + first + kept, r.val.begin() + out);
    }
    out += kept;
    r.beg[i + 1] = out;
    first = end;
  }
  r.ind.resize(out);
  r.val.resize(out);
}

}  // namespace
}  // namespace tvr

extern "C" {

int TVRXloadmodel(TVRenv *env, TVRmodel **modelP, const char *Pname, int numvars, int numconstrs, int objsense,
                  double objcon, double *obj, char *sense, double *rhs, size_t *vbeg, int *vlen, int *vind,
                  double *vval, double *lb, double *ub, char *vtype, char **varnames, char **constrnames) {
  return tvr::call("TVRXloadmodel", env, [&](TVRenv &e) {
    tvr::require(modelP, "model pointer");
    *modelP = nullptr;
    if (!e.started) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Environment not started");
    tvr::check_count(numvars, "number of variables");
    tvr::check_count(numconstrs, "number of constraints");
    if (objsense != 1 && objsense != -1) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "Objective sense must be 1 or -1");
    tvr::check_not_nan(objcon, "Objective constant");
    tvr::check_var_values(numvars, obj, lb, ub, vtype);
    if (numconstrs > 0) {
      tvr::require(sense, "senses");
      tvr::require(rhs, "right-hand sides");
    }
    for (int i = 0; i < numconstrs; ++i) {
      tvr::check_sense(sense[i]);
      tvr::check_not_nan(rhs[i], "Right-hand side");
    }
    tvr::ColumnData columns{numvars, numconstrs, vbeg, vlen, vind, vval};
    int64_t nnz = tvr::check_column_data(columns);
    std::unique_ptr<TVRmodel, void (*)(TVRmodel *)> model(tvr::new_model(e, Pname), tvr::delete_model);
    model->sense = objsense;
    model->objcon = objcon;
    tvr::append_vars(*model, numvars, obj, lb, ub, vtype, varnames);
    tvr::RowTable &r = model->rows;
    tvr::fill_rows(r, columns, nnz);
    r.sense.assign(sense, sense + numconstrs);
    r.rhs.assign(rhs, rhs + numconstrs);
    r.range_lower.assign(numconstrs, -TVR_INFINITY);
    r.name.resize(numconstrs);
    for (int i = 0; constrnames && i < numconstrs; ++i) r.name.set(i, constrnames[i]);
    model->applied[tvr::kVar] = numvars;
    model->applied[tvr::kConstr] = numconstrs;
    *modelP = model.release();
  });
}

}  // extern "C"
