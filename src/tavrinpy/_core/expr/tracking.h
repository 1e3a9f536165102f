// Collector tracking of linear expressions. An expression whose terms are plain numbers and
// variables cannot be part of a reference cycle, so the collector need not track it or its lists:
// keeping millions of small expressions alive then costs no collection time. Whatever may store
// other objects in an expression tracks it again first.
#pragma once

#include "records.h"

namespace tavrinpy::core::expr {

// Floats, exact Vars and untracked objects: an expression whose lists hold only such items
// cannot be part of a reference cycle.
bool is_atomic(PyObject* item);
// For an expression that is tracked with its lists (as new ones are): untracks an exact LinExpr
// without deferred terms whose list items are all untracked objects, and its lists.
void untrack_if_atomic(PyObject* linexpr);
// Before a change in place: tracks the expression and its lists again.
void track_fully(LinExprRecord* e);

}  // namespace tavrinpy::core::expr
