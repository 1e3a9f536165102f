// Terms as users give them to the constructors and to addTerms.
#pragma once

#include "terms.h"

namespace tavrinpy::core::expr {

// One coefficient with one variable (two for quadratic terms, `vars2` not null), or sequences of
// one length: lists, tuples or one-dimensional numpy arrays. Everything is checked before the
// first term goes to `b`, which must be flat and empty.
void append_given_terms(TermBuilder& b, PyObject* coeffs, PyObject* vars, PyObject* vars2 = nullptr);
// A sequence of (coefficient, variable) pairs.
void append_term_pairs(TermBuilder& b, PyObject* pairs);

}  // namespace tavrinpy::core::expr
