#include "terms.h"

#include "spares.h"

#include <tvr/objects.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tavrinpy::core::expr {
namespace {

TermBuffer* as_buffer(PyObject* o) { return reinterpret_cast<TermBuffer*>(o); }
Deferred* as_deferred(PyObject* o) { return reinterpret_cast<Deferred*>(o); }

tvr::Ref new_buffer(int ncolumns) {
  tvr::Ref o = tvr::check(types.buffer->tp_alloc(types.buffer, 0));
  TermBuffer* b = as_buffer(o.get());
  b->ncolumns = ncolumns;
  for (auto& column : b->columns) std::construct_at(&column);
  return o;
}

void buffer_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  for (auto& column : as_buffer(self)->columns) std::destroy_at(&column);
  type->tp_free(self);
  Py_DECREF(type);
}

int buffer_traverse(PyObject* self, visitproc visit, void* arg) {
  for (auto& column : as_buffer(self)->columns)
    for (auto& entry : column) Py_VISIT(entry.get());
  Py_VISIT(Py_TYPE(self));
  return 0;
}

SparePool<16> spare_deferred;  // a running sum makes one and drops one per step

// Takes over the reference to `buffer`.
tvr::Ref new_deferred(tvr::Ref buffer, Py_ssize_t count) {
  tvr::Ref o;
  if (PyObject* spare = spare_deferred.take()) {
    o = tvr::Ref::steal(spare);
    PyObject_GC_Track(spare);
  } else {
    o = tvr::check(types.deferred->tp_alloc(types.deferred, 0));
  }
  Deferred* d = as_deferred(o.get());
  d->buffer = as_buffer(buffer.release());
  d->count = count;
  return o;
}

void deferred_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Py_CLEAR(as_deferred(self)->buffer);
  if (spare_deferred.keep(self)) return;
  type->tp_free(self);
  Py_DECREF(type);
}

int deferred_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(reinterpret_cast<PyObject*>(as_deferred(self)->buffer));
  Py_VISIT(Py_TYPE(self));
  return 0;
}

PyTypeObject* make_type(const char* name, std::size_t size, destructor dealloc, traverseproc traverse) {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
      {0, nullptr},
  };
  PyType_Spec spec = {name, static_cast<int>(size), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return reinterpret_cast<PyTypeObject*>(tvr::check(PyType_FromSpec(&spec)).release());
}

Deferred* deferred_of(const Family& f) {
  PyObject* d = *f.deferred;
  return d == Py_None ? nullptr : as_deferred(d);
}

tvr::Ref new_list(std::vector<tvr::Ref>& items) {
  tvr::Ref list = tvr::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), items[i].release());
  items.clear();
  return list;
}

void set_field(PyObject** field, tvr::Ref value) { Py_XSETREF(*field, value.release()); }

// Variables are told apart by identity.
struct PairHash {
  std::size_t operator()(const std::pair<PyObject*, PyObject*>& p) const {
    return std::hash<PyObject*>()(p.first) * 31 + std::hash<PyObject*>()(p.second);
  }
};

}  // namespace

Family linear_terms(LinExprRecord* e) { return {2, {&e->coeffs, &e->vars, nullptr}, &e->deferred}; }

Family quadratic_terms(QuadExprRecord* q) { return {3, {&q->coeffs, &q->vars1, &q->vars2}, &q->deferred}; }

tvr::Ref float_object(double v) {
  constexpr int kCached = 16;
  static PyObject* cache[2 * kCached + 1];  // kept for the life of the process
  if (v >= -kCached && v <= kCached && v == static_cast<int>(v) && !(v == 0.0 && std::signbit(v))) {
    PyObject*& slot = cache[static_cast<int>(v) + kCached];
    if (!slot) slot = tvr::check(PyFloat_FromDouble(v)).release();
    return tvr::Ref::borrow(slot);
  }
  return tvr::check(PyFloat_FromDouble(v));
}

double coefficient(PyObject* c) {
  if (PyFloat_CheckExact(c)) return PyFloat_AS_DOUBLE(c);
  double v = PyFloat_AsDouble(c);
  if (v == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

Py_ssize_t term_count(const Family& f) {
  Py_ssize_t n = 0;
  for (int k = 0; k < f.columns; ++k) {
    PyObject* list = *f.lists[k];
    if (!list || !PyList_Check(list)) tvr::raise(PyExc_TypeError, "an expression's term lists must be lists");
    if (k == 0)
      n = PyList_GET_SIZE(list);
    else if (PyList_GET_SIZE(list) != n)
      tvr::raise_format(PyExc_ValueError, "an expression's term lists differ in length (%zd and %zd)", n,
                        PyList_GET_SIZE(list));
  }
  PyObject* d = *f.deferred;
  if (!d || (d != Py_None && (Py_TYPE(d) != types.deferred || as_deferred(d)->buffer->ncolumns != f.columns)))
    tvr::raise(PyExc_TypeError, "an expression's deferred terms are not of its kind");
  if (d != Py_None) n += as_deferred(d)->count;
  return n;
}

void flatten(const Family& f) {
  term_count(f);
  Deferred* d = deferred_of(f);
  if (!d) return;
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) {
    PyObject* old = *f.lists[k];
    Py_ssize_t n = d->count, m = PyList_GET_SIZE(old);
    lists[k] = tvr::check(PyList_New(n + m));
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(lists[k].get(), i, d->buffer->columns[k][i].new_ref());
    for (Py_ssize_t i = 0; i < m; ++i) PyList_SET_ITEM(lists[k].get(), n + i, Py_NewRef(PyList_GET_ITEM(old, i)));
  }
  for (int k = 0; k < f.columns; ++k) set_field(f.lists[k], std::move(lists[k]));
  set_field(f.deferred, tvr::none());
}

void normalize(const Family& f) {
  flatten(f);
  struct Merged {
    double coeff;
    PyObject* var[2];  // held by the lists until they are replaced below
  };
  std::vector<Merged> merged;
  std::unordered_map<std::pair<PyObject*, PyObject*>, std::size_t, PairHash> index;
  // Coefficients first: their conversion may run Python code, after which the lists are read as they are.
  std::vector<double> coeffs;
  for_each_term(f, [&](PyObject* c, PyObject*, PyObject*) { coeffs.push_back(coefficient(c)); });
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) lists[k] = tvr::Ref::borrow(*f.lists[k]);
  Py_ssize_t n = std::min<Py_ssize_t>(PyList_GET_SIZE(lists[0].get()), static_cast<Py_ssize_t>(coeffs.size()));
  for (int k = 1; k < f.columns; ++k) n = std::min(n, PyList_GET_SIZE(lists[k].get()));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* v1 = PyList_GET_ITEM(lists[1].get(), i);
    PyObject* v2 = f.columns == 3 ? PyList_GET_ITEM(lists[2].get(), i) : nullptr;
    auto key = v2 && v2 < v1 ? std::make_pair(v2, v1) : std::make_pair(v1, v2);
    auto [it, added] = index.try_emplace(key, merged.size());
    if (added)
      merged.push_back({coeffs[i], {v1, v2}});
    else
      merged[it->second].coeff += coeffs[i];
  }
  std::vector<tvr::Ref> columns[kMaxColumns];
  for (const Merged& m : merged) {
    if (m.coeff == 0.0) continue;
    columns[0].push_back(float_object(m.coeff));
    for (int k = 1; k < f.columns; ++k) columns[k].push_back(tvr::Ref::borrow(m.var[k - 1]));
  }
  tvr::Ref result[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) result[k] = new_list(columns[k]);
  for (int k = 0; k < f.columns; ++k) set_field(f.lists[k], std::move(result[k]));
}

void scale_in_place(const Family& f, Scale s) {
  flatten(f);
  if (s.identity()) return;
  tvr::Ref list = tvr::Ref::borrow(*f.lists[0]);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    double c = coefficient(PyList_GET_ITEM(list.get(), i));
    if (i >= PyList_GET_SIZE(list.get())) break;
    PyList_SetItem(list.get(), i, float_object(s.apply(c)).release());
  }
}

void clear(const Family& f) {
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) lists[k] = tvr::check(PyList_New(0));
  for (int k = 0; k < f.columns; ++k) set_field(f.lists[k], std::move(lists[k]));
  set_field(f.deferred, tvr::none());
}

tvr::Ref extend_deferred(const Family& f, PyObject* const* coeffs, PyObject* const* vars, Py_ssize_t n, double sign) {
  Deferred* d = f.columns == 2 ? deferred_of(f) : nullptr;
  if (!d || Py_TYPE(*f.deferred) != types.deferred || d->buffer->ncolumns != 2) return {};
  auto& columns = d->buffer->columns;
  if (static_cast<Py_ssize_t>(columns[0].size()) != d->count) return {};
  for (int k = 0; k < 2; ++k)
    if (!*f.lists[k] || !PyList_CheckExact(*f.lists[k]) || PyList_GET_SIZE(*f.lists[k]) != 0) return {};
  for (auto* column : {&columns[0], &columns[1]})
    if (column->capacity() < column->size() + n) column->reserve(std::max(column->size() + n, 2 * column->capacity()));
  for (Py_ssize_t i = 0; i < n; ++i) {
    columns[0].push_back(sign == 1.0 ? tvr::Ref::borrow(coeffs[i]) : float_object(sign * PyFloat_AS_DOUBLE(coeffs[i])));
    columns[1].push_back(tvr::Ref::borrow(vars[i]));
  }
  return new_deferred(tvr::Ref::borrow(reinterpret_cast<PyObject*>(d->buffer)), d->count + n);
}

TermBuilder::~TermBuilder() {
  for (int k = 0; k < columns_; ++k)
    for (int i = 0; i < count_; ++i) tvr::Ref::steal(few_[k][i]);
}

Py_ssize_t TermBuilder::size() const {
  if (buffer_) return static_cast<Py_ssize_t>(as_buffer(buffer_.get())->columns[0].size());
  if (flat_) return lists_[0] ? PyList_GET_SIZE(lists_[0].get()) : 0;
  return count_;
}

void TermBuilder::adopt(tvr::Ref* lists) {
  if (!flat_ || size() != 0) tvr::raise(PyExc_SystemError, "only an empty flat builder takes whole lists");
  for (int k = 0; k < columns_; ++k) lists_[k] = std::move(lists[k]);
}

void TermBuilder::spill() {
  buffer_ = new_buffer(columns_);
  for (int k = 0; k < columns_; ++k)
    for (int i = 0; i < count_; ++i) as_buffer(buffer_.get())->columns[k].push_back(tvr::Ref::steal(few_[k][i]));
  count_ = 0;
}

void TermBuilder::push(tvr::Ref coeff, PyObject* var1, PyObject* var2) {
  PyObject* vars[] = {var1, var2};
  if (flat_) {
    if (!lists_[0])
      for (int k = 0; k < columns_; ++k) lists_[k] = tvr::check(PyList_New(0));
    PyObject* items[] = {coeff.get(), var1, var2};
    for (int k = 0; k < columns_; ++k)
      if (PyList_Append(lists_[k].get(), items[k]) < 0) {
        // The lists keep one length.
        for (int j = 0; j < k; ++j)
          PyList_SetSlice(lists_[j].get(), PyList_GET_SIZE(lists_[j].get()) - 1, PY_SSIZE_T_MAX, nullptr);
        throw tvr::error_already_set{};
      }
    return;
  }
  if (!buffer_ && count_ == kFewTerms) spill();
  if (buffer_) {
    auto& columns = as_buffer(buffer_.get())->columns;
    columns[0].push_back(std::move(coeff));
    for (int k = 1; k < columns_; ++k) columns[k].push_back(tvr::Ref::borrow(vars[k - 1]));
    return;
  }
  few_[0][count_] = coeff.release();
  for (int k = 1; k < columns_; ++k) few_[k][count_] = tvr::Ref::borrow(vars[k - 1]).release();
  ++count_;
}

void TermBuilder::append(PyObject* coeff, PyObject* var1, PyObject* var2) { push(tvr::Ref::borrow(coeff), var1, var2); }

void TermBuilder::append(double coeff, PyObject* var1, PyObject* var2) { push(float_object(coeff), var1, var2); }

void TermBuilder::append(const Family& f, Scale s) {
  Py_ssize_t n = term_count(f);
  if (n == 0) return;
  if (Deferred* d = deferred_of(f)) {
    tvr::Ref hold = tvr::Ref::borrow(*f.deferred);
    TermBuffer* b = d->buffer;
    std::size_t start = 0;
    if (size() == 0 && !buffer_ && !flat_ && s.identity()) {
      if (static_cast<Py_ssize_t>(b->columns[0].size()) == d->count) {
        // Nobody extended this buffer past these terms: extend it for the new expression.
        buffer_ = tvr::Ref::borrow(reinterpret_cast<PyObject*>(b));
        start = static_cast<std::size_t>(d->count);
      }
    }
    for (std::size_t i = start; i < static_cast<std::size_t>(d->count); ++i) {
      // Indexed anew each time: this builder may be appending to the same buffer.
      tvr::Ref c = b->columns[0][i];
      if (!s.identity()) c = float_object(s.apply(coefficient(c.get())));
      tvr::Ref v1 = b->columns[1][i];
      tvr::Ref v2 = columns_ == 3 ? b->columns[2][i] : tvr::Ref();
      push(std::move(c), v1.get(), v2.get());
    }
  }
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < columns_; ++k) lists[k] = tvr::Ref::borrow(*f.lists[k]);
  // Sizes are read again at each step: a coefficient's float conversion may run Python code.
  auto present = [&](Py_ssize_t i) {
    for (int k = 0; k < columns_; ++k)
      if (i >= PyList_GET_SIZE(lists[k].get())) return false;
    return true;
  };
  auto var = [&](int k, Py_ssize_t i) { return k < columns_ ? PyList_GET_ITEM(lists[k].get(), i) : nullptr; };
  for (Py_ssize_t i = 0; present(i); ++i) {
    if (s.identity()) {
      append(PyList_GET_ITEM(lists[0].get(), i), var(1, i), var(2, i));
      continue;
    }
    double c = s.apply(coefficient(PyList_GET_ITEM(lists[0].get(), i)));
    if (!present(i)) return;
    append(c, var(1, i), var(2, i));
  }
}

void TermBuilder::store(const Family& target) {
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < columns_; ++k) {
    if (lists_[k]) {
      lists[k] = std::move(lists_[k]);
      continue;
    }
    // The target's own empty list takes the few terms in place.
    PyObject* own = *target.lists[k];
    bool reuse = own && PyList_CheckExact(own) && PyList_GET_SIZE(own) == 0 && sole_reference(own);
    lists[k] = reuse ? tvr::Ref::borrow(own) : tvr::check(PyList_New(0));
    PyObject** items = make_room(lists[k].get(), count_);
    for (int i = 0; i < count_; ++i) items[i] = std::exchange(few_[k][i], nullptr);
  }
  count_ = 0;
  Py_ssize_t n = size();
  tvr::Ref deferred = buffer_ ? new_deferred(std::move(buffer_), n) : tvr::none();
  for (int k = 0; k < columns_; ++k) set_field(target.lists[k], std::move(lists[k]));
  set_field(target.deferred, std::move(deferred));
}

void TermBuilder::extend(const Family& target) {
  term_count(target);
  if (!lists_[0]) return;
  Py_ssize_t start[kMaxColumns];
  for (int k = 0; k < columns_; ++k) start[k] = PyList_GET_SIZE(*target.lists[k]);
  for (int k = 0; k < columns_; ++k) {
    Py_ssize_t n = PyList_GET_SIZE(*target.lists[k]);
    if (PyList_SetSlice(*target.lists[k], n, n, lists_[k].get()) < 0) {
      // All or nothing: the lists keep one length.
      for (int j = 0; j < k; ++j) PyList_SetSlice(*target.lists[j], start[j], PY_SSIZE_T_MAX, nullptr);
      throw tvr::error_already_set{};
    }
  }
}

namespace {

Py_ssize_t position(const Family& f, PyObject* index) {
  flatten(f);
  Py_ssize_t i = PyNumber_AsSsize_t(index, PyExc_IndexError);
  if (i == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (i < 0 || i >= PyList_GET_SIZE(*f.lists[0])) tvr::raise(PyExc_IndexError, "term index out of range");
  return i;
}

}  // namespace

tvr::Ref term_item(const Family& f, int column, PyObject* index) {
  Py_ssize_t i = position(f, index);  // flattens, which may replace the lists
  PyObject* item = PyList_GET_ITEM(*f.lists[column], i);
  if (column > 0 || PyFloat_CheckExact(item)) return tvr::Ref::borrow(item);
  return float_object(coefficient(item));
}

void remove_term(const Family& f, PyObject* index) {
  Py_ssize_t i = position(f, index);
  for (int k = 0; k < f.columns; ++k) tvr::check_status(PyList_SetSlice(*f.lists[k], i, i + 1, nullptr));
}

void remove_var(const Family& f, PyObject* var) {
  flatten(f);
  std::vector<tvr::Ref> kept[kMaxColumns];
  for_each_term(f, [&](PyObject* c, PyObject* v1, PyObject* v2) {
    if (v1 == var || v2 == var) return;
    PyObject* items[] = {c, v1, v2};
    for (int k = 0; k < f.columns; ++k) kept[k].push_back(tvr::Ref::borrow(items[k]));
  });
  tvr::Ref lists[kMaxColumns];
  for (int k = 0; k < f.columns; ++k) lists[k] = new_list(kept[k]);
  for (int k = 0; k < f.columns; ++k) set_field(f.lists[k], std::move(lists[k]));
}

void define_terms(PyObject*) {
  types.buffer = make_type("tavrinpy._core._TermBuffer", sizeof(TermBuffer), buffer_dealloc, buffer_traverse);
  types.deferred = make_type("tavrinpy._core._DeferredTerms", sizeof(Deferred), deferred_dealloc, deferred_traverse);
}

}  // namespace tavrinpy::core::expr
