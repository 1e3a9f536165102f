// The names, library calls and handles of constraint blocks, and the linear rows of full-form matrix
// expressions; the other kinds gather their elements next to their single adders.
#include "blocks.h"

#include "../../_core/expr/records.h"
#include "terms.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <climits>
#include <cstring>

namespace tavrinpy::model {
namespace {

bool is_str(PyObject* o) { return tvr::truth(tvr::call(global("_isstr"), {o}).get()); }

Py_ssize_t length_of(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

// `count` new handles of class `cls` appended to the model's list `list`, in an object array.
tvr::Ref block_handles(PyObject* self, int count, const char* cls, const char* list_name, bool immediate) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref object = tvr::str("O");
  tvr::Ref extent = tvr::check(PyLong_FromLong(count));
  tvr::Ref handles = tvr::call_kw(tvr::getattr(numpy.get(), "empty").get(), {extent.get()}, {{"dtype", object.get()}});
  if (count == 0) return handles;
  tvr::Ref list = tvr::getattr(self, tvr::interned(list_name));
  // With immediate numbering the new handles continue the list: 5 existing entries and 3 new ones
  // give indices 5, 6 and 7. Otherwise they share the index -1. The length has to be read before
  // the list is extended.
  Py_ssize_t base = immediate ? length_of(list.get()) : -1;
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  // The handles are gathered in a list of their own first, so a failure while making one leaves
  // the model's list unextended.
  tvr::Ref created = tvr::check(PyList_New(count));
  tvr::Ref pending = tvr::check(PyLong_FromLong(-1));
  for (int i = 0; i < count; ++i) {
    tvr::Ref index = immediate ? tvr::check(PyLong_FromSsize_t(base + i)) : pending;
    PyList_SET_ITEM(created.get(), i, new_handle(global(cls), cmodel.get(), index.get()).release());
  }
  // Assigning to a slice beyond the end is clipped to the end and so appends everything in one
  // step. Anything but a plain list goes through its own `extend`, so that an override is
  // respected.
  if (PyList_CheckExact(list.get())) {
    tvr::check_status(PyList_SetSlice(list.get(), PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, created.get()));
  } else {
    tvr::call_method(list.get(), "extend", {created.get()});
  }
  tvr::Buffer(handles.get(), tvr::Items::objects, tvr::Access::write).fill(created.get());
  return handles;
}

// The handles of a block the library took, or its refusal.
tvr::Ref finish(PyObject* self, int status, size_t count, const char* cls, const char* list) {
  if (status) tvr::raise_tavrin_error(status, self);
  // Called with `immediate` false, so these handles start with index -1; linear rows go through
  // `add_rows` instead, which asks for the numbering.
  return block_handles(self, static_cast<int>(count), cls, list, false);
}

}  // namespace

// None and an empty prefix return with `pointers_` empty, which makes `data()` give a null
// pointer: no names at all. A prefix is expanded into one shared buffer, and any other object is
// read as a sequence of names.
BlockNames::BlockNames(PyObject* name, int m) {
  if (name == Py_None) return;
  // A bytes prefix is taken as its bytes, as a text prefix is taken as its UTF-8 bytes.
  if (is_str(name) || PyBytes_Check(name)) {
    if (length_of(name) == 0) return;
    tvr::Ref text = PyBytes_Check(name) ? tvr::Ref::borrow(name) : tvr::check(PyObject_Str(name));
    const char* utf8 = tvr::library_text(text.get());
    size_t size = std::strlen(utf8);
    // All names in one buffer, "prefix[i]" each with its terminating zero.
    std::vector<size_t> offsets(m);
    for (int i = 0; i < m; ++i) {
      // Offsets are stored rather than pointers because `text_` may move its storage while it
      // grows. The pointers are made in a second pass, once the text is complete.
      offsets[i] = text_.size();
      text_.append(utf8, size);
      text_ += '[';
      text_ += std::to_string(i);
      // Length 2 copies the bracket and the literal's own terminating zero. Prefix "c" with m = 2
      // gives "c[0]", zero, "c[1]", zero, at offsets 0 and 5.
      text_.append("]", 2);
    }
    pointers_.resize(m);
    for (int i = 0; i < m; ++i) pointers_[i] = text_.data() + offsets[i];
    return;
  }
  names_.reserve(m);
  pointers_.reserve(m);
  // Reads m items, so a shorter sequence fails with its own index error.
  for (int i = 0; i < m; ++i) {
    tvr::Ref item = tvr::check(PySequence_GetItem(name, i));
    add(name_bytes(item.get()));
  }
}

// The stored reference owns the bytes and the pointer leads into them. Growth of `names_` moves
// the references, not the bytes objects, so earlier pointers stay valid.
void BlockNames::add(tvr::Ref bytes) {
  names_.push_back(std::move(bytes));
  pointers_.push_back(PyBytes_AS_STRING(names_.back().get()));
}

// Guards the narrowing from size_t to int for counts and start positions; the largest accepted
// value is INT_MAX.
int entry_count(size_t n, const char* what) {
  if (n > static_cast<size_t>(INT_MAX)) tvr::raise_format(PyExc_OverflowError, "too many %s for one call", what);
  return static_cast<int>(n);
}

tvr::Ref add_rows(PyObject* self, int m, int nnz, const int* beg, const int* ind, const double* val, const char* sense,
                  const double* rhs, char** names) {
  // Set up before the rows are added, and asked afterwards how the new handles are to be numbered.
  CreationIndex numbering(self);
  // The casts only fit the library's non-const parameter types.
  int status = TVRaddconstrs(model_of(self), m, nnz, const_cast<int*>(beg), const_cast<int*>(ind),
                             const_cast<double*>(val), const_cast<char*>(sense), const_cast<double*>(rhs), names);
  if (status) tvr::raise_tavrin_error(status, self);
  return block_handles(self, m, "Constr", "_constrs", numbering.immediate());
}

// Appends one row. The type check has to come first, because the constant is later read through a
// cast to the LinExpr record.
void RowBlock::add(PyObject* cmodel, PyObject* element, char sense_code, PyObject* name) {
  if (!PyObject_TypeCheck(element, linexpr_type())) tvr::raise(PyExc_TypeError, "expected a LinExpr element");
  flatten(element);
  Terms terms;
  append_linexpr_terms(terms, cmodel, element, 1.0);
  // Start of this row's terms, taken before they are inserted. Rows of 2 and 3 terms give beg =
  // {0, 2}.
  beg.push_back(entry_count(ind.size(), "terms"));
  ind.insert(ind.end(), terms.ind.data(), terms.ind.data() + terms.count());
  val.insert(val.end(), terms.val.data(), terms.val.data() + terms.count());
  sense.push_back(sense_code);
  // The constant changes sides: 2x + 3 <= 0 is stored as 2x <= -3. Subtracting from 0.0 instead of
  // negating keeps a zero constant from becoming -0.0.
  rhs.push_back(0.0 - reinterpret_cast<core::LinExprRecord*>(element)->constant);
  names.add(name_bytes(name));
}

tvr::Ref RowBlock::commit(PyObject* self) {
  // Each `add` pushes one sense, so the number of senses is the number of rows, including rows
  // without terms.
  int m = entry_count(sense.size(), "constraints");
  return add_rows(self, m, entry_count(ind.size(), "terms"), data_or_null(beg), data_or_null(ind), data_or_null(val),
                  data_or_null(sense), data_or_null(rhs), names.data());
}

// Linear and quadratic terms live in separate arrays with separate starts, so the call passes two
// term counts, one from `lind` and one from `qrow`.
tvr::Ref QuadraticBlock::commit(PyObject* self) {
  int status = TVRaddqconstrs(
      model_of(self), entry_count(sense.size(), "constraints"), entry_count(lind.size(), "terms"), data_or_null(lbeg),
      data_or_null(lind), data_or_null(lval), entry_count(qrow.size(), "terms"), data_or_null(qbeg), data_or_null(qrow),
      data_or_null(qcol), data_or_null(qval), data_or_null(sense), data_or_null(rhs), names.data());
  return finish(self, status, sense.size(), "QConstr", "_qconstrs");
}

tvr::Ref NonlinearBlock::commit(PyObject* self) {
  // The counts are in different units: `sense` has one entry per constraint, `opcode` one per tree
  // node, and `beg` links the two.
  int status =
      TVRaddnlconstrs(model_of(self), entry_count(sense.size(), "constraints"), entry_count(opcode.size(), "nodes"),
                      data_or_null(beg), data_or_null(opcode), data_or_null(data), data_or_null(parent),
                      data_or_null(sense), data_or_null(rhs), names.data());
  return finish(self, status, sense.size(), "NLConstr", "_nlconstrs");
}

tvr::Ref IndicatorBlock::commit(PyObject* self) {
  // The constraint count comes from `binvar`, which runs parallel to `binval`, while `ind` counts
  // the linear terms of all constraints together.
  int status = TVRaddgenconstrIndicators(model_of(self), entry_count(binvar.size(), "constraints"), names.data(),
                                         data_or_null(binvar), data_or_null(binval), entry_count(ind.size(), "terms"),
                                         data_or_null(beg), data_or_null(ind), data_or_null(val), data_or_null(sense),
                                         data_or_null(rhs));
  return finish(self, status, binvar.size(), "GenConstr", "_genconstrs");
}

// Hands the trees gathered by `add` to the library in one call, with the constraint count from
// `resvar`, since this block has no sense or right side. The returned handles follow the order of
// the `add` calls, which `add_elements` relies on to put them into place.
tvr::Ref NLGeneralBlock::commit(PyObject* self) {
  int status = TVRaddgenconstrNLs(model_of(self), entry_count(resvar.size(), "constraints"), names.data(),
                                  data_or_null(resvar), entry_count(opcode.size(), "nodes"), data_or_null(beg),
                                  data_or_null(opcode), data_or_null(data), data_or_null(parent));
  return finish(self, status, resvar.size(), "GenConstr", "_genconstrs");
}

}  // namespace tavrinpy::model
