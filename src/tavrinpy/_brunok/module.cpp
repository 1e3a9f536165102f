// `tavrinpy._brunok`: whole models and quadratic objective terms loaded from raw buffers, handed to
// the solver library without copying.
#include <tavrin140.h>

#include <tvr/capi.h>
#include <tvr/convert.h>
#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include "buffers.hpp"
#include "checks.hpp"

// The loaders hand buffers to the library as they are: their element sizes must be the library's.
static_assert(sizeof(double) == 8 && sizeof(int) == 4 && sizeof(size_t) == 8, "unsupported platform");

namespace {

// Filled once by `body` when the module loads and read by the functions below. The function
// pointers come from other modules of the package, so nothing here may be called before `body` has
// bound them.
struct State {
  PyObject* (*env_message)(void*) = nullptr;
  PyObject* (*model_message)(void*) = nullptr;
  PyObject* (*wrapptr)(void*) = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* globals = nullptr;  // the module's dict: names are looked up there at each call
};
State state;

PyObject* global(const char* name) { return tvr::lookup_global(state.globals, name); }

// Returns the raw pointer behind a wrapper attribute. The pointer carries no reference, so the
// owner has to stay alive while it is used. A null counts as a failure only with a Python error
// pending; otherwise it is handed on as it is.
void* handle_of(PyObject* owner, const char* attribute) {
  tvr::Ref wrapper = tvr::getattr(owner, attribute);
  void* p = state.ptr(wrapper.get());
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

// The class is looked up by name in the module's dict. The message goes through "%s" so that a
// percent sign in it would not be read as a format.
void require_instance(PyObject* o, const char* type_name, const char* message) {
  if (!tvr::is_instance(o, global(type_name))) tvr::raise_format(PyExc_TypeError, "%s", message);
}

// The element sizes are checked when the module is compiled.
PyObject* _check_platform(PyObject* const*) { return Py_NewRef(Py_None); }

// The class is fetched at each call and passed on, so the limit that check_count reads comes from
// whatever `TVR` the module's dict holds at that moment.
PyObject* _load_model_check_args(PyObject* const* a) { return brunok::load_model_check_args(a, global("TVR")); }

PyObject* _add_qp_terms_check_args(PyObject* const* a) { return brunok::add_qp_terms_check_args(a, global("TVR")); }

// Slots: env, then the fifteen data arguments in the order of `_load_model_check_args`, then check.
PyObject* _load_model_memoryview(PyObject* const* a) {
  // Shifting by one slot gives `data` the same indices as the array that
  // brunok::load_model_check_args receives: `vind` is data[6] here and a[6] there. The flag
  // follows the fifteen data slots, at 1 + 15 = 16.
  PyObject* env = a[0];
  PyObject* const* data = a + 1;
  PyObject *numvars = data[0], *numconstrs = data[1], *sense = data[2], *rhs = data[3], *vbeg = data[4],
           *vlen = data[5], *vind = data[6], *vval = data[7], *modelname = data[8], *objsense = data[9],
           *objcon = data[10], *obj = data[11], *lb = data[12], *ub = data[13], *vtype = data[14], *check = a[16];
  // Done whatever `check` says, because the handle is read from this object next.
  require_instance(env, "Env", "'env' must be an Env object");
  // The checker is called through its Python name with keyword arguments, so a replacement in the
  // module's dict takes effect. Its result is dropped: a failed check shows itself as an
  // exception.
  if (tvr::truth(check))
    tvr::call_kw(global("_load_model_check_args"), {},
                 {{"numvars", numvars},
                  {"numconstrs", numconstrs},
                  {"sense", sense},
                  {"rhs", rhs},
                  {"vbeg", vbeg},
                  {"vlen", vlen},
                  {"vind", vind},
                  {"vval", vval},
                  {"modelname", modelname},
                  {"objsense", objsense},
                  {"objcon", objcon},
                  {"obj", obj},
                  {"lb", lb},
                  {"ub", ub},
                  {"vtype", vtype}});
  using brunok::Kind;
  auto* cenvptr = static_cast<TVRenv*>(handle_of(env, "_cenv"));
  // These objects have to outlive the library call below, which receives pointers into them. The
  // element kinds repeat those of the checker because that step can be switched off.
  brunok::RawBuffer cobj("obj", obj, Kind::float64), clb("lb", lb, Kind::float64), cub("ub", ub, Kind::float64),
      crhs("rhs", rhs, Kind::float64), cvbeg("vbeg", vbeg, Kind::uint64), cvlen("vlen", vlen, Kind::int32),
      cvind("vind", vind, Kind::int32), cvval("vval", vval, Kind::float64);
  // The library receives no array lengths, just the two counts, so one character per constraint
  // must have been established by the checks or by the caller.
  char* csense = brunok::bytes_of(sense);
  const char* cmodelname = nullptr;
  // With None the pointer stays null, which stands for a model without a name.
  if (modelname != Py_None) {
    brunok::bytes_of(modelname);  // bytes or bytearray, never a str
    // The name is read back as text: checked whatever `check` says, as every text for the library.
    cmodelname = tvr::library_text(modelname);
  }
  char* cvtype = vtype == Py_None ? nullptr : brunok::bytes_of(vtype);
  // Converted after the optional checks, so a count above MAXINT is first met by the check that
  // names the argument.
  int cnumvars = tvr::to_int32(numvars), cnumconstrs = tvr::to_int32(numconstrs), cobjsense = tvr::to_int32(objsense);
  double cobjcon = PyFloat_AsDouble(objcon);
  // -1.0 is also a legitimate constant; it means failure only together with a pending error.
  if (cobjcon == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};

  TVRmodel* cmodelptr = nullptr;
  // The GIL is not released around this call, so this thread keeps it while the library reads the
  // arrays.
  int error =
      TVRXloadmodel(cenvptr, &cmodelptr, cmodelname, cnumvars, cnumconstrs, cobjsense, cobjcon, cobj.data<double>(),
                    csense, crhs.data<double>(), cvbeg.data<size_t>(), cvlen.data<int>(), cvind.data<int>(),
                    cvval.data<double>(), clb.data<double>(), cub.data<double>(), cvtype, nullptr, nullptr);
  if (error) {
    // The message is read from the environment, as a failed load leaves no model to ask. The
    // quadratic loader below asks its model instead.
    tvr::Ref msg = tvr::check(state.env_message(cenvptr));
    tvr::raise_tavrin_error(error, msg.get());
  }
  // The new handle is wrapped first, since `Model` takes it as a Python object together with the
  // environment it belongs to.
  tvr::Ref cmodel = tvr::check(state.wrapptr(cmodelptr));
  return tvr::call_kw(global("Model"), {}, {{"cmodel", cmodel.get()}, {"env", env}}).release();
}

PyObject* _add_qp_terms_memoryview(PyObject* const* a) {
  // Here `qrow` precedes `qcol`, in the order of the library call. The checker is given keywords,
  // so its own order of tests does not matter to this function.
  PyObject *model = a[0], *numqnz = a[1], *qrow = a[2], *qcol = a[3], *qval = a[4], *check = a[5];
  // Not subject to `check` either: the `_cmodel` attribute is read from this object below.
  require_instance(model, "Model", "'model' must be an Model object");
  if (tvr::truth(check))
    tvr::call_kw(global("_add_qp_terms_check_args"), {},
                 {{"numqnz", numqnz}, {"qrow", qrow}, {"qcol", qcol}, {"qval", qval}});
  auto* cmodelptr = static_cast<TVRmodel*>(handle_of(model, "_cmodel"));
  using brunok::Kind;
  // The three arrays are parallel, one entry per term: rows {0, 1}, columns {0, 2} and values
  // {1.5, -2.0} with a count of 2 describe 1.5 at (0, 0) and -2.0 at (1, 2).
  brunok::RawBuffer cqrow("qrow", qrow, Kind::int32), cqcol("qcol", qcol, Kind::int32),
      cqval("qval", qval, Kind::float64);
  int cnumqnz = tvr::to_int32(numqnz);
  int error = TVRaddqpterms(cmodelptr, cnumqnz, cqrow.data<int>(), cqcol.data<int>(), cqval.data<double>());
  if (error) {
    tvr::Ref msg = tvr::check(state.model_message(cmodelptr));
    tvr::raise_tavrin_error(error, msg.get());
  }
  return Py_NewRef(Py_None);
}

// The defaults named in this text are set in `body` through `load_defaults`, and the two have to
// be changed together. As an example of the column layout, `vbeg` {0, 2} and `vlen` {2, 1} give
// column 0 the entries 0 and 1 of `vind` and `vval`, and column 1 the entry 2.
const char kLoadModelDoc[] =
    "Buffer interface to the solver library's model-loading call. For internal use: call it\n"
    "directly at your own risk.\n\n"
    "No copying or conversion takes place: numeric arrays must already have the correct element\n"
    "type (any array type that supports the buffer protocol serves: numpy, the standard library's\n"
    "array), and character arrays and strings must be given as bytes.\n\n"
    "Returns a new Model in the state of a model produced by read(): its handle objects are not\n"
    "created yet, which avoids much overhead.\n\n"
    "Arguments:\n"
    "  env: Env, the environment of the new model\n"
    "  numvars: int, number of variables\n"
    "  numconstrs: int, number of constraints\n"
    "  sense: bytes, one sense character ('<', '>', '=') per constraint\n"
    "  rhs: float64 buffer, right-hand side per constraint\n"
    "  vbeg: uint64 buffer, start of each column in vind and vval\n"
    "  vlen: int32 buffer, number of nonzeros of each column\n"
    "  vind: int32 buffer, row indices of the nonzeros, column by column\n"
    "  vval: float64 buffer, coefficients of the nonzeros, parallel to vind\n"
    "  modelname: bytes, name of the model (None: no name)\n"
    "  objsense: int, objective sense (default: minimize)\n"
    "  objcon: float, objective constant\n"
    "  obj: float64 buffer, linear objective coefficient per variable (None: 0)\n"
    "  lb: float64 buffer, lower bound per variable (None: 0)\n"
    "  ub: float64 buffer, upper bound per variable (None: infinity)\n"
    "  vtype: bytes, one type character ('C', 'I', 'B', 'S', 'N') per variable (None: continuous)\n"
    "  check: bool, check the arguments first (default True)";

const char kAddQpTermsDoc[] =
    "Buffer interface to the solver library's call that adds quadratic objective terms. For\n"
    "internal use: call it directly at your own risk.\n\n"
    "No copying or conversion takes place: numeric arrays must already have the correct element\n"
    "type (any array type that supports the buffer protocol serves: numpy, the standard library's\n"
    "array).\n\n"
    "Returns None; update() is not run afterwards.\n\n"
    "Arguments (the terms in coordinate form):\n"
    "  model: Model, the model to add the terms to\n"
    "  numqnz: int, number of terms\n"
    "  qrow: int32 buffer, row indices of the objective's Q matrix\n"
    "  qcol: int32 buffer, column indices of the objective's Q matrix\n"
    "  qval: float64 buffer, nonzero coefficients of the objective's Q matrix\n"
    "  check: bool, check the arguments first (default True)";

// Runs when the module is loaded: it binds the function pointers, publishes the classes that the
// functions look up by name, then adds the functions. A failure in any import or registration ends
// the load.
void body(PyObject* module) {
  // The last argument spells the C type of the pointer and has to agree with the field of `State`
  // that receives it.
  tvr::bind(state.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.model_message, "tavrinpy._exception", "_get_model_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.wrapptr, "tavrinpy._util", "_wrapptr", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  // A borrowed reference, valid as long as the module lives. It has to be set before any of the
  // functions runs, because global() searches this dict.
  state.globals = PyModule_GetDict(module);

  tvr::Ref env = tvr::import_from("tavrinpy._core", "Env");
  tvr::Ref tavrin_error = tvr::import_from("tavrinpy._exception", "TavrinError");
  tvr::Ref model = tvr::import_from("tavrinpy._model", "Model");
  tvr::Ref tvr_class = tvr::import_from("tavrinpy._tvr", "TVR");
  // The classes are stored under exactly the names that global() is given above.
  // PyModule_AddObjectRef takes its own reference, so the local ones can be dropped at the end of
  // `body`.
  tvr::check_status(PyModule_AddObjectRef(module, "Env", env.get()));
  tvr::check_status(PyModule_AddObjectRef(module, "TavrinError", tavrin_error.get()));
  tvr::check_status(PyModule_AddObjectRef(module, "Model", model.get()));
  tvr::check_status(PyModule_AddObjectRef(module, "TVR", tvr_class.get()));

  tvr::add_function(module, {"_check_platform", "", _check_platform});
  // The order of names in this string is the order of the slots that the function indexes; moving
  // a name means changing the indices in checks.cpp and in the loader too. The leading star makes
  // each argument keyword-only.
  tvr::add_function(module, {"_load_model_check_args",
                             "*, numvars, numconstrs, sense, rhs, vbeg, vlen, vind, vval, modelname, objsense, "
                             "objcon, obj, lb, ub, vtype",
                             _load_model_check_args});
  tvr::Ref minimize = tvr::getattr(tvr_class.get(), "MINIMIZE");  // fixed when the module loads
  // Parameters absent from this dict, from `env` to `vval`, have no default and must be given by
  // the caller.
  tvr::Ref load_defaults = tvr::check(PyDict_New());
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  // Spelling out the pair type on the first entry fixes the element type for the plain braces that
  // follow. The pairs hold borrowed pointers, and the dict takes its own references.
  for (auto [name, value] : {std::pair<const char*, PyObject*>{"modelname", Py_None},
                             {"objsense", minimize.get()},
                             {"objcon", zero.get()},
                             {"obj", Py_None},
                             {"lb", Py_None},
                             {"ub", Py_None},
                             {"vtype", Py_None},
                             {"check", Py_True}})
    tvr::check_status(PyDict_SetItemString(load_defaults.get(), name, value));
  // The slots come out as `env` at 0, the data arguments at 1 to 15 and `check` at 16, the layout
  // that `_load_model_memoryview` relies on.
  tvr::add_function(module,
                    {"_load_model_memoryview",
                     "*, env, numvars, numconstrs, sense, rhs, vbeg, vlen, vind, vval, modelname, objsense, objcon, "
                     "obj, lb, ub, vtype, check",
                     _load_model_memoryview, kLoadModelDoc},
                    nullptr, load_defaults.get());
  // Without a leading star these four can also be passed by position, unlike the arguments of the
  // model checker.
  tvr::add_function(module, {"_add_qp_terms_check_args", "numqnz, qrow, qcol, qval", _add_qp_terms_check_args});
  tvr::Ref qp_defaults = tvr::check(PyDict_New());
  // The single default of this function; the model, the count and the three arrays are required.
  tvr::check_status(PyDict_SetItemString(qp_defaults.get(), "check", Py_True));
  tvr::add_function(module,
                    {"_add_qp_terms_memoryview", "*, model, numqnz, qrow, qcol, qval, check", _add_qp_terms_memoryview,
                     kAddQpTermsDoc},
                    nullptr, qp_defaults.get());
}

}  // namespace

TVR_MODULE(_brunok, body)
