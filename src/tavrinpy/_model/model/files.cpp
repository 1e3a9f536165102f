// `Model.copy`, `write` and `read`: a second solver model, and files whose kind the library
// chooses from the name.
#include "../model.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

namespace tavrinpy::model {

// Turns a str, bytes or path-like name into bytes by `os.fsencode`, so "out.lp" becomes b"out.lp";
// another type raises TypeError there. `library_file_name` runs only for its effect, as its result
// isn't used. Callers must hold the returned object for as long as they use the characters inside
// it.
tvr::Ref file_name(PyObject* filename) {
  tvr::Ref name = tvr::call(tvr::getattr(global("os"), "fsencode").get(), {filename});
  tvr::library_file_name(name.get());
  return name;
}

namespace {

// Without an `env` the library gets a null environment and the new model is given this model's
// `_uenv`; otherwise both come from the `env` passed in.
PyObject* copy(PyObject* const* a) {
  PyObject* self = a[0];
  require_live(self);
  PyObject* env = a[1];
  TVRmodel* created = nullptr;
  int status;
  tvr::Ref user_env;
  if (env == Py_None) {
    status = TVRcopymodeltoenv(model_of(self), nullptr, &created);
    user_env = tvr::getattr(self, "_uenv");
  } else {
    // A `_cenv` of None marks a closed environment, and has to be caught before `handle_of` takes
    // the pointer out of it.
    tvr::Ref cenv = tvr::getattr(env, "_cenv");
    if (cenv.get() == Py_None) raise_pair(pairs::env_closed);
    TVRmodel* source = model_of(self);
    status = TVRcopymodeltoenv(source, static_cast<TVRenv*>(handle_of(cenv.get())), &created);
    user_env = tvr::Ref::borrow(env);
  }
  // The status comes first, so `adopt_model` sees `created` only after a successful copy. The
  // error is raised on `self`, the one model that exists at this point.
  if (status) tvr::raise_tavrin_error(status, self);
  return adopt_model(created, user_env.get()).release();
}

PyObject* write(PyObject* const* a) {
  PyObject* self = a[0];
  require_live(self);
  tvr::Ref name = file_name(a[1]);
  const char* text = PyBytes_AS_STRING(name.get());
  // Model and attribute files show the model's data, and changes such as those of `setAttr` wait
  // for an update: without this call, a bound set just before `write("out.lp")` would be missing
  // from the file. Other kinds of file are written with the changes still waiting.
  if (TVRismodelfile(text) || TVRisattrfile(text)) tvr::call_method(self, "update", {});
  int status = TVRwrite(model_of(self), text);
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

PyObject* read(PyObject* const* a) {
  PyObject* self = a[0];
  require_live(self);
  tvr::Ref name = file_name(a[1]);
  int status = TVRread(model_of(self), PyBytes_AS_STRING(name.get()));
  if (status) tvr::raise_tavrin_error(status, self);
  // Reached after each successful read, whatever the kind of file; a failed one has already
  // thrown.
  tvr::Ref model_env = tvr::getattr(self, "_env");
  tvr::Ref logcbdata = tvr::getattr(model_env.get(), "_logcbdata");
  tvr::call_method(logcbdata.get(), "sync", {});
  return Py_NewRef(Py_None);
}

// Stands in for the one optional argument: `model.copy()` arrives with `a[1]` as None and takes
// the first branch of `copy`.
tvr::Ref copy_defaults() { return tvr::tuple({Py_None}); }

constexpr const char* kCopyDoc =
    "ROUTINE:\n"
    "  copy(env=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Create an exact copy of the model, optionally in a given environment.\n"
    "\n"
    "ARGUMENTS:\n"
    "  env (Env): Environment for the copy (default: the environment of this model).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The copied Model object.\n"
    "\n"
    "EXAMPLE:\n"
    "  model2 = model.copy()\n"
    "  model3 = model.copy(env2)\n";

constexpr const char* kWriteDoc =
    "ROUTINE:\n"
    "  write(filename)\n"
    "\n"
    "PURPOSE:\n"
    "  Write model data to a file. The kind of data is given by the file suffix: \".lp\" or\n"
    "  \".mps\" the model itself, \".mst\" the current solution as a MIP start, \".bas\" the\n"
    "  current simplex basis, \".prm\" the modified parameters.\n"
    "\n"
    "ARGUMENTS:\n"
    "  filename (str, bytes or path-like): Name of the file to write.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.write(\"out.mps\")\n"
    "  model.write(\"out.prm\")\n";

constexpr const char* kReadDoc =
    "ROUTINE:\n"
    "  read(filename)\n"
    "\n"
    "PURPOSE:\n"
    "  Import data into the model. The kind of data is given by the file suffix: \".mst\" MIP\n"
    "  start data, \".bas\" basis information, \".prm\" parameter settings.\n"
    "\n"
    "ARGUMENTS:\n"
    "  filename (str, bytes or path-like): Name of the file to read.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.read(\"start.mst\")\n";

// Only `copy` has an optional argument, so it alone passes a defaults function, and has to spell
// out the member kind that precedes it.
const RegisterMember registered[] = {
    RegisterMember(Member{{"copy", "self, env", copy, kCopyDoc}, Member::Kind::Method, copy_defaults}),
    RegisterMember(Member{{"write", "self, filename", write, kWriteDoc}}),
    RegisterMember(Member{{"read", "self, filename", read, kReadDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
