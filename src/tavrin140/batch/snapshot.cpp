/*
 * Turns a model into one self-contained byte string and back, so that a batch request can carry it
 * to another process. A single template, fields, walks the model in a fixed order and serves both
 * directions: with a Writer it appends each value, with a Reader it fills each value from the same
 * position. Variable-length data carries a length prefix, and the Reader tests each length against
 * the bytes left. Reading then runs in three steps that must keep their order: fill the model,
 * require that all input was used, and check that counts, segments and indices agree. The caller
 * gets the model only after the last step.
 */
#include "batch/snapshot.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "store/failure.hpp"
#include "store/genconstr_families.hpp"
#include "store/model_lifetime.hpp"

namespace tvr {
namespace {

// The snapshot holds no other mark of its format, so a change to the order, the types or the
// number of fields needs a new value here; otherwise old data would be read at wrong offsets. The
// terminating zero is not stored, hence the sizeof kMagic - 1 in the Reader.
constexpr char kMagic[] = "TVRSNAP1";

class Writer {
 public:
  template <class T>
  void field(const T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // These are the bytes as they lie in memory, so writer and reader must agree on byte order and
    // type sizes.
    out_.append(reinterpret_cast<const char *>(&value), sizeof value);
  }
  void field(const std::string &s) { field(std::string_view(s)); }
  void field(std::string_view s) {
    // The explicit uint64_t keeps each prefix at 8 bytes whatever the size of size_t: "x1" takes
    // 10 bytes, 8 for the length and 2 for the text.
    field<uint64_t>(s.size());
    out_ += s;
  }
  template <class T>
  void field(const std::vector<T> &v) {
    if constexpr (std::is_same_v<T, std::string>) {
      sequence(v, [&](const std::string &s) { field(s); });
    } else {
      array(v.data(), v.size());
    }
  }
  template <class T>
  void field(const PodVector<T> &v) {
    array(v.data(), v.size());
  }
  void field(const DefaultedValues &values) {  // every value, stored or not
    // Gives the same bytes as an array of doubles, which is how the Reader takes it back.
    field<uint64_t>(values.size());
    for (size_t j = 0; j < values.size(); ++j) field(values[j]);
  }
  void field(const NameList &names) {
    size_t n = std::max(names.size(), names.stored());
    field<uint64_t>(n);
    for (size_t i = 0; i < n; ++i) field(names[i]);
  }
  template <class T, class F>
  void sequence(const std::vector<T> &items, F each) {
    field<uint64_t>(items.size());
    for (const T &item : items) each(item);
  }
  std::string done() { return std::move(out_); }

 private:
  template <class T>
  void array(const T *data, size_t n) {
    field<uint64_t>(n);
    out_.append(reinterpret_cast<const char *>(data), n * sizeof(T));
  }
  std::string out_ = kMagic;
};

[[noreturn]] void corrupt() { fail(TVR_ERROR_INVALID_ARGUMENT, "The batch request's model is damaged"); }

class Reader {
 public:
  explicit Reader(const std::string &in) : in_(in) {
    // Input shorter than the mark compares unequal too, so at_ never starts beyond the end.
    if (in_.compare(0, sizeof kMagic - 1, kMagic) != 0) corrupt();
    at_ = sizeof kMagic - 1;
  }
  template <class T>
  void field(T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Copied rather than read through a cast pointer, because strings of odd length leave later
    // values at unaligned offsets.
    std::memcpy(&value, take(sizeof value), sizeof value);
  }
  void field(std::string &s) {
    size_t n = count(1);
    s.assign(take(n), n);
  }
  template <class T>
  void field(std::vector<T> &v) {
    if constexpr (std::is_same_v<T, std::string>) {
      sequence(v, [&](std::string &s) { field(s); });
    } else {
      size_t n = count(sizeof(T));
      v.resize(n);
      // An empty vector may have a null data(), which memcpy must not be given even for zero
      // bytes.
      if (n) std::memcpy(v.data(), take(n * sizeof(T)), n * sizeof(T));
    }
  }
  template <class T>
  void field(PodVector<T> &v) {
    size_t n = count(sizeof(T));
    const char *p = take(n * sizeof(T));
    v.resize(n);
    if (n) std::memcpy(v.data(), p, n * sizeof(T));
  }
  void field(DefaultedValues &values) {
    size_t n = count(sizeof(double));
    PodVector<double> read;
    read.resize(n);
    if (n) std::memcpy(read.data(), take(n * sizeof(double)), n * sizeof(double));
    values.assign(n, read.data());
  }
  void field(NameList &names) {
    size_t n = count(sizeof(uint64_t));
    names.resize(0);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      field(s);
      names.push_back(s.c_str());
    }
  }
  template <class T, class F>
  void sequence(std::vector<T> &items, F each) {
    // Eight bytes is the least an item can take, since each kind of item read here holds at least
    // one length prefix. With 80 bytes left, a count above 10 is refused before the resize.
    items.resize(count(sizeof(uint64_t)));
    for (T &item : items) each(item);
  }
  void finish() const {
    // Bytes left over mean that the data does not match the field order, even if each read
    // succeeded.
    if (at_ != in_.size()) corrupt();
  }

 private:
  // A length prefix, checked against what is left so that no size in the data can allocate more.
  size_t count(size_t item_size) {
    uint64_t n;
    field(n);
    // Dividing avoids the overflow that n * item_size could have. With 20 bytes left and items of
    // 8, the limit is 2, so a count of 3 is refused.
    if (n > (in_.size() - at_) / item_size) corrupt();
    return static_cast<size_t>(n);
  }
  const char *take(size_t n) {
    // at_ never passes the end, so this subtraction cannot wrap; at_ + n > size could.
    if (n > in_.size() - at_) corrupt();
    const char *p = in_.data() + at_;
    at_ += n;
    return p;
  }
  // Only a reference: the snapshot must outlive the Reader.
  const std::string &in_;
  size_t at_ = 0;
};

// Every field in one order, for both directions: `Model` is const TVRmodel with a Writer and
// TVRmodel with a Reader.
template <class IO, class Model>
void fields(IO &io, Model &m) {
  auto &v = m.vars;
  auto &r = m.rows;
  auto &q = m.qconstrs;
  auto &g = m.genconstrs;
  auto &nl = m.nlconstrs;
  io.field(m.name);
  // Each braced list needs pointers of one type, which is why members are grouped by type across
  // the tables. The order within a list is part of the format too.
  for (auto *names : {&v.name, &v.tag, &r.name, &r.tag, &q.name, &q.tag, &g.name, &nl.name}) io.field(*names);
  io.field(m.sense);
  io.field(m.objcon);
  io.field(m.applied);
  io.field(m.staged_objectives);
  for (auto *d : {&v.obj, &v.lb, &v.ub, &v.start}) io.field(*d);
  for (auto *d : {&r.val, &r.rhs, &r.range_lower}) io.field(*d);
  io.field(v.vtype);
  io.field(r.sense);
  io.field(r.beg);
  io.field(r.ind);
  for (auto *b : {&q.lbeg, &q.qbeg, &m.sos.beg, &g.ibeg, &g.dbeg, &nl.beg}) io.field(*b);
  for (auto *i : {&q.lind, &q.qrow, &q.qcol, &m.sos.type, &m.sos.ind, &g.family, &g.ints, &nl.opcode, &nl.parent,
                  &m.qobj.row, &m.qobj.col, &m.nlobj.opcode, &m.nlobj.parent})
    io.field(*i);
  for (auto *d : {&q.lval, &q.qval, &q.rhs, &m.sos.weight, &g.dbls, &nl.data, &nl.rhs, &m.qobj.val, &m.nlobj.data})
    io.field(*d);
  io.field(q.sense);
  io.field(nl.sense);
  io.field(g.options);
  io.sequence(m.pwlobj, [&](auto &p) {
    io.field(p.col);
    io.field(p.x);
    io.field(p.y);
  });
  auto settings = [&](auto &s) {
    io.field(s.priority);
    io.field(s.weight);
    io.field(s.abstol);
    io.field(s.reltol);
    io.field(s.name);
  };
  settings(m.main_objective);
  io.sequence(m.extra_objectives, [&](auto &o) {
    settings(o.settings);
    io.field(o.constant);
    io.field(o.coeffs);
  });
}

// Segment starts beg[0..n]: from 0, not decreasing, ending at `total`.
template <class Beg>
void check_segments(const Beg &beg, size_t n, size_t total) {
  // The size is tested first, so that beg[0] and beg[n] exist. For n = 2 and total = 5, {0, 2, 5}
  // passes, while {0, 6, 5} fails in the loop below.
  if (beg.size() != n + 1 || beg[0] != 0 || static_cast<size_t>(beg[n]) != total) corrupt();
  for (size_t i = 0; i < n; ++i)
    if (beg[i] > beg[i + 1]) corrupt();
}

// Accepts 0 to limit - 1; with a limit of 0 only an empty list passes.
template <class Ints>
void check_below(const Ints &values, int limit) {
  for (int x : values)
    if (x < 0 || x >= limit) corrupt();
}

template <class... Lists>
void check_sizes(size_t n, const Lists &...lists) {
  if (((lists.size() != n) || ...)) corrupt();
}

// Names and tags are stored up to the last one set: the lists take the element count.
void fit_names(int n, std::initializer_list<NameList *> lists) {
  for (NameList *names : lists) {
    // Fewer names than elements is normal, more is damage: with 3 variables of which only the
    // first is named, a list of 1 grows to 3.
    if (names->size() > static_cast<size_t>(n)) corrupt();
    names->resize(n);
  }
}

// The reader's model must hold what the engines and the store rely on: every count and index in range.
void check_consistent(TVRmodel &m) {
  // Counts are compared as size_t further down, so a negative one is refused while it is still an
  // int.
  for (int count : m.applied)
    if (count < 0) corrupt();
  const int nvars = m.applied[kVar];
  const VarTable &v = m.vars;
  check_sizes(nvars, v.obj, v.lb, v.ub, v.start, v.vtype);
  fit_names(nvars, {&m.vars.name, &m.vars.tag});
  const RowTable &r = m.rows;
  check_sizes(m.applied[kConstr], r.sense, r.rhs, r.range_lower);
  fit_names(m.applied[kConstr], {&m.rows.name, &m.rows.tag});
  // Once the starts are known to end at r.ind.size(), each row's range lies inside ind, and the
  // next check extends that to val.
  check_segments(r.beg, m.applied[kConstr], r.ind.size());
  check_sizes(r.ind.size(), r.val);
  check_below(r.ind, nvars);
  const QConstrTable &q = m.qconstrs;
  check_sizes(m.applied[kQConstr], q.sense, q.rhs);
  fit_names(m.applied[kQConstr], {&m.qconstrs.name, &m.qconstrs.tag});
  check_segments(q.lbeg, m.applied[kQConstr], q.lind.size());
  check_segments(q.qbeg, m.applied[kQConstr], q.qrow.size());
  check_sizes(q.lind.size(), q.lval);
  check_sizes(q.qrow.size(), q.qcol, q.qval);
  // The list type is spelled out because q is const and m is not, so the pointer types differ and
  // could not be deduced.
  for (const std::vector<int> *cols :
       std::initializer_list<const std::vector<int> *>{&q.lind, &q.qrow, &q.qcol, &m.qobj.row, &m.qobj.col})
    check_below(*cols, nvars);
  check_sizes(m.qobj.row.size(), m.qobj.col, m.qobj.val);
  check_sizes(m.applied[kSos], m.sos.type);
  check_segments(m.sos.beg, m.applied[kSos], m.sos.ind.size());
  check_sizes(m.sos.ind.size(), m.sos.weight);
  check_below(m.sos.ind, nvars);
  for (const PwlObjective &p : m.pwlobj)
    if (p.col < 0 || p.col >= nvars || p.x.size() != p.y.size()) corrupt();
  for (const ExtraObjective &o : m.extra_objectives) check_sizes(nvars, o.coeffs);
  const GenConstrTable &g = m.genconstrs;
  check_sizes(m.applied[kGenConstr], g.family, g.options);
  fit_names(m.applied[kGenConstr], {&m.genconstrs.name});
  check_segments(g.ibeg, m.applied[kGenConstr], g.ints.size());
  check_segments(g.dbeg, m.applied[kGenConstr], g.dbls.size());
  for (int i = 0; i < m.applied[kGenConstr]; ++i) {
    // The family number must be in range before it is used to look up the family.
    if (g.family[i] < 0 || g.family[i] >= kGenConstrFamilies) corrupt();
    const GenConstrFamily &fam = genconstr_family(g.family[i]);
    if (g.ibeg[i + 1] - g.ibeg[i] < fam.lead_cols + fam.fixed_ints) corrupt();
    // Such a family keeps two ints per tree node after its leading columns and one double per
    // node: with 1 leading column and 3 doubles, the segment must hold 7 ints.
    if (fam.tree_in_tail && g.ibeg[i + 1] - g.ibeg[i] - fam.lead_cols != 2 * (g.dbeg[i + 1] - g.dbeg[i])) corrupt();
    // The walk takes a non-const table, but this callback only reads the columns. It comes after
    // the length checks, so that it meets only segments long enough for their family.
    for_each_genconstr_column(const_cast<GenConstrTable &>(g), i, [&](int &c) {
      if (c < 0 || c >= nvars) corrupt();
    });
  }
  const NLConstrTable &nl = m.nlconstrs;
  check_sizes(m.applied[kNLConstr], nl.sense, nl.rhs);
  fit_names(m.applied[kNLConstr], {&m.nlconstrs.name});
  check_segments(nl.beg, m.applied[kNLConstr], nl.opcode.size());
  check_sizes(nl.opcode.size(), nl.parent, nl.data);
  check_sizes(m.nlobj.opcode.size(), m.nlobj.parent, m.nlobj.data);
  // Trees: variables in range, parents within the tree (whose nodes a segment holds).
  auto check_tree = [&](int64_t first, int64_t last, const int *opcode, const int *parent, const double *data) {
    for (int64_t k = first; k < last; ++k)
      if (parent[k] < -1 || parent[k] >= last - first) corrupt();
    for_each_variable_node(static_cast<int>(last - first), opcode + first, [&](int node) {
      // A variable node keeps its column number as a double. The negated form also refuses NaN,
      // for which both comparisons are false.
      if (!(data[first + node] >= 0 && data[first + node] < nvars)) corrupt();
    });
  };
  for (int i = 0; i < m.applied[kNLConstr]; ++i)
    check_tree(nl.beg[i], nl.beg[i + 1], nl.opcode.data(), nl.parent.data(), nl.data.data());
  // The nonlinear objective is one tree without a segment table, so it spans the whole array; with
  // no nodes there is nothing to check.
  check_tree(0, static_cast<int64_t>(m.nlobj.opcode.size()), m.nlobj.opcode.data(), m.nlobj.parent.data(),
             m.nlobj.data.data());
}

}  // namespace

std::string model_snapshot(const TVRmodel &m) {
  Writer out;
  fields(out, m);
  return out.done();
}

TVRmodel *model_from_snapshot(const TVRenv &env, const std::string &snapshot) {
  // The deleter frees the half-filled model if reading or checking throws. After release() the
  // caller owns it.
  std::unique_ptr<TVRmodel, void (*)(TVRmodel *)> model(new_model(env, ""), delete_model);
  Reader in(snapshot);
  fields(in, *model);
  in.finish();
  check_consistent(*model);
  return model.release();
}

}  // namespace tvr
