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

void define_mquadexpr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MQuadExpr",
                        "MQuadExpr: a matrix quadratic expression handle, which acts as an array of QuadExpr\n"
                        "objects.\n"
                        "\n"
                        "MQuadExpr objects result from operations on MVar and MLinExpr objects.\n"
                        "MQuadExpr.zeros() gives an all-zero expression. Many concepts of MQuadExpr follow those\n"
                        "of numpy's ndarray; see the numpy documentation for shape, dimensions and broadcasting.");
  tvr::Ref keep_compact = tvr::check(PyLong_FromLong(1));
  cls.attribute("__array_priority__", array_priority().get()).attribute("_keep_compact", keep_compact.get());
  cls.build();
}

void define_mconstr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MConstr",
                        "MConstr: a matrix constraint handle, which acts as an array of Constr objects.\n"
                        "\n"
                        "MConstr objects are normally returned by Model.addConstr() given an MLinExpr.");
  cls.build();
}

void define_mqconstr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MQConstr",
                        "MQConstr: a matrix quadratic constraint handle, which acts as an array of QConstr\n"
                        "objects.\n"
                        "\n"
                        "MQConstr objects are normally returned by Model.addConstr() given an MQuadExpr.");
  cls.build();
}

void define_mgenconstr(PyObject* module) {
  tvr::ClassBuilder cls(module, "MGenConstr");
  cls.build();
}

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
