// `read(filename, env=None)`: a new Model from a model file.
#include "../core.h"
#include "context.h"

#include <tvr/function.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

namespace tavrinpy::core {
namespace context {
namespace {

PyObject* read(PyObject* const* a) {
  PyObject *filename = a[0], *env = a[1];
  // os.fsencode turns a str, bytes or path-like name into bytes in the file system's encoding, and
  // raises for other types. The result stays in scope until the solver has read the file, because
  // name is obtained from it.
  tvr::Ref path = tvr::call(tvr::import_from("os", "fsencode").get(), {filename});
  const char* name = tvr::library_file_name(path.get());
  // Either way user_env is the Python environment object, needed twice: for its solver handle here
  // and as the new Model's env below.
  tvr::Ref user_env = env == Py_None
                          ? tvr::call_method(tvr::import_from("tavrinpy._core", "tavrin").get(), "_getdefaultenv", {})
                          : tvr::Ref::borrow(env);
  TVRenv* cenv = env_handle(user_env.get());
  TVRmodel* model = nullptr;
  int status = TVRreadmodel(cenv, name, &model);
  // Any nonzero status is a failure. The message is asked of the same environment that the read
  // used, then raised together with the status.
  if (status) {
    tvr::Ref message = tvr::check(bound.env_message(cenv));
    tvr::raise_tavrin_error(status, message.get());
  }
  tvr::Ref cmodel = tvr::check(bound.wrapptr(model));
  tvr::Ref model_type = tvr::import_from("tavrinpy._model", "Model");
  tvr::Ref kwargs = tvr::check(PyDict_New());
  // The dict takes its own references, so cmodel and user_env still release theirs on return.
  tvr::check_status(PyDict_SetItemString(kwargs.get(), "cmodel", cmodel.get()));
  tvr::check_status(PyDict_SetItemString(kwargs.get(), "env", user_env.get()));
  // PyObject_Call requires a tuple of positional arguments, even when all are passed by keyword.
  tvr::Ref no_args = tvr::tuple({});
  return tvr::check(PyObject_Call(model_type.get(), no_args.get(), kwargs.get())).release();
}

}  // namespace

void define_read(PyObject* module) {
  // One default for two parameters belongs to the last, so filename stays required and an omitted
  // env arrives as None.
  tvr::Ref no_env = tvr::tuple({Py_None});
  tvr::add_function(module,
                    {"read", "filename, env", read,
                     "ROUTINE:\n  read(filename, env=None)\n\n"
                     "PURPOSE:\n  Read a model from a model file: free or fixed MPS (.mps) or LP (.lp), either also\n"
                     "  gzip-compressed (.mps.gz, .lp.gz).\n\n"
                     "ARGUMENTS:\n  filename: the file's name (str, bytes or path-like).\n"
                     "  env: the environment of the new model; None for the default one.\n\n"
                     "RETURN VALUE:\n  A new Model with the file's names, bounds, integrality, rows and objective.\n\n"
                     "EXAMPLE:\n  model = tavrinpy.read(\"afiro.mps.gz\")\n  model.optimize()\n",
                     tvr::Wording::Interpreter},
                    no_env.get());
}

}  // namespace context
}  // namespace tavrinpy::core
