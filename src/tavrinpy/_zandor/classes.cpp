// The matrix expression and constraint classes: bases, docstrings and class attributes. Their
// members join them in namespace order as they are written.
#include "zandor.h"

#include <tvr/klass.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {
void define_mnlconstr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MNLConstr");
  // The object kind of nonlinear constraints in the solver's attribute catalogue.
  tvr::Ref attrtype = tvr::check(PyLong_FromLong(6));
  cls.attribute("_attrtype", attrtype.get());
  cls.build();
}

}  // namespace tavrinpy::zandor
