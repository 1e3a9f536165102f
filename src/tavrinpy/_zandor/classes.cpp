// The matrix expression and constraint classes: bases, docstrings and class attributes. Their
// members join them in namespace order as they are written.
#include "zandor.h"

#include <tvr/klass.h>
#include <tvr/objects.h>

namespace tavrinpy::zandor {
namespace {

// Makes numpy's operators give way to the reflected operators of the matrix classes.
tvr::Ref array_priority() { return tvr::check(PyLong_FromLong(100)); }

}  // namespace

void define_mnlexpr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MNLExpr",
                        "MNLExpr: a matrix nonlinear expression handle, which acts as an array of NLExpr objects.\n"
                        "\n"
                        "MNLExpr objects result from operations on MVar objects (addition, multiplication, matrix\n"
                        "multiplication, division, power) or from applying the package's nonlinear functions.\n"
                        "Many concepts of MNLExpr follow those of numpy's ndarray; see the numpy documentation for\n"
                        "shape, dimensions and broadcasting.");
  cls.attribute("__array_priority__", array_priority().get());
  cls.build();
}

void define_mnlconstr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MNLConstr");
  // The object kind of nonlinear constraints in the solver's attribute catalogue.
  tvr::Ref attrtype = tvr::check(PyLong_FromLong(6));
  cls.attribute("_attrtype", attrtype.get());
  cls.build();
}

}  // namespace tavrinpy::zandor
