// `tavrinpy._batch`: `Batch`, the handle on one batch optimization request of the batch server.
#include <tavrin140.h>

#include <tvr/capi.h>
#include <tvr/klass.h>
#include <tvr/module.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <cstring>

namespace {

// What the methods borrow from other tavrinpy modules, filled in by body at import. The Python
// objects are owned references that nothing here drops, so methods may use them without taking
// their own.
struct State {
  PyObject* (*env_message)(void*) = nullptr;
  PyObject* (*model_message)(void*) = nullptr;
  PyObject* (*wrapptr)(void*) = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* tavrin = nullptr;
  PyObject* stringtobytes = nullptr;
  PyObject* bytestostring = nullptr;
  PyObject* internal_code = nullptr;  // TVR.INTERNAL
  PyObject* os = nullptr;
  PyObject* batch_class = nullptr;
};
State state;

void* handle_of(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  // A null pointer alone is not an error; only a pending Python exception tells a failed
  // unwrapping from a null handle.
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

// The wrapper reference ends with this call, so the returned pointer relies on self still holding
// the wrapper in that attribute.
void* attr_handle(PyObject* self, const char* name) {
  tvr::Ref wrapper = tvr::getattr(self, name);
  return handle_of(wrapper.get());
}

[[noreturn]] void raise_freed() { tvr::raise_tavrin_error(0, "Batch has already been freed"); }

[[noreturn]] void raise_internal() {
  tvr::raise_tavrin_error(PyLong_AsLong(state.internal_code), "Unexpected internal error");
}

// None in _cbatch stands both for a disposed batch and for one that __init__ has not opened yet,
// since __new__ stores None there.
bool is_freed(PyObject* self) { return tvr::getattr(self, "_cbatch").get() == Py_None; }

// The library matches batch attribute names without regard to case; it gets them lower-cased.
tvr::Ref attribute_key(PyObject* name) {
  // BatchID, batchID and BATCHID all become batchid here, which is why the methods below can spell
  // the name either way.
  tvr::Ref lower = tvr::call_method(name, "lower", {});
  tvr::Ref key = tvr::call(state.stringtobytes, {lower.get()});
  // Callers read the key with PyBytes_AS_STRING, which checks nothing, so the type has to be
  // settled here.
  if (!PyBytes_Check(key.get()))
    tvr::raise_format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(key.get())->tp_name);
  tvr::library_text(key.get());
  return key;
}

// Flags of a batch attribute; an unknown name raises AttributeError with the library's text.
int attribute_flags(PyObject* self, PyObject* key) {
  int flags = 0;
  int status =
      TVRgetbatchattrflags(static_cast<TVRbatch*>(attr_handle(self, "_cbatch")), PyBytes_AS_STRING(key), &flags);
  if (status) {
    // The text comes from the batch's own environment in _cenv, not from the user's in _uenv.
    // Raising AttributeError lets hasattr and getattr with a default treat an unknown name as a
    // missing attribute.
    tvr::Ref message = tvr::check(state.env_message(attr_handle(self, "_cenv")));
    PyErr_SetObject(PyExc_AttributeError, message.get());
    throw tvr::error_already_set{};
  }
  return flags;
}

PyObject* __new__(PyObject* const* a) {
  PyObject* cls = a[0];
  tvr::Ref base_new = tvr::getattr(reinterpret_cast<PyObject*>(&PyBaseObject_Type), "__new__");
  // Only cls is passed on: object.__new__ would refuse the batchID and env that Python hands to
  // __new__ as well as to __init__.
  tvr::Ref self = tvr::call(base_new.get(), {cls});
  // This must be set before anything else reads the object. __getattr__ itself looks up _cbatch,
  // so a missing one would send that lookup back into __getattr__ again and again.
  tvr::setattr(self.get(), "_cbatch", Py_None);
  return self.release();
}

PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *batch_id = a[1];
  // A second __init__ on an open batch would lose its handle.
  if (!is_freed(self)) tvr::call_method(self, "dispose", {});
  tvr::Ref env = tvr::Ref::borrow(a[2]);
  // An id that is not exactly a str goes through str(), so the integer 12 opens the request "12".
  tvr::Ref text = PyUnicode_CheckExact(batch_id) ? tvr::Ref::borrow(batch_id) : tvr::check(PyObject_Str(batch_id));
  tvr::Ref id = tvr::call(state.stringtobytes, {text.get()});
  const char* cid = tvr::library_text(id.get());
  // With no environment given, the default one is asked for only now, when a batch is really being
  // opened.
  if (env.get() == Py_None) env = tvr::call_method(state.tavrin, "_getdefaultenv", {});
  TVRenv* cenv = static_cast<TVRenv*>(attr_handle(env.get(), "_cenv"));
  TVRbatch* batch = nullptr;
  int status = TVRgetbatch(cenv, cid, &batch);
  // Raised before _cbatch is set, so after a failed open the object still counts as freed. The
  // error is tied to env because there is no batch to ask.
  if (status) tvr::raise_tavrin_error(status, env.get());
  tvr::Ref cbatch = tvr::check(state.wrapptr(batch));
  tvr::setattr(self, "_cbatch", cbatch.get());
  // The batch has an environment of its own, obtained from the new handle. Error texts for
  // attributes and the attribute names in __dir__ are read through it.
  tvr::Ref benv = tvr::check(state.wrapptr(TVRgetbatchenv(static_cast<TVRbatch*>(handle_of(cbatch.get())))));
  tvr::setattr(self, "_cenv", benv.get());
  // Keeps the caller's environment object referenced for as long as the batch is open; dispose
  // lets it go.
  tvr::setattr(self, "_uenv", env.get());
  return Py_NewRef(Py_None);
}

// Python calls this only when normal lookup fails, so methods and the underscore fields set on the
// instance do not pass through here. What does arrive is taken as a library attribute, whose flags
// decide which getter is used.
PyObject* __getattr__(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1];
  if (is_freed(self)) raise_freed();
  tvr::Ref key = attribute_key(name);
  int flags = attribute_flags(self, key.get());
  TVRbatch* batch = static_cast<TVRbatch*>(attr_handle(self, "_cbatch"));
  // The low four bits give the value's type, 1 for an integer and 3 for a string. Flags 0x11, for
  // example, give 1 whatever the 0x10 bit says, and another type ends as an internal error.
  switch (flags & 0xf) {
    case 1: {
      int value = 0;
      TVRgetbatchintattr(batch, PyBytes_AS_STRING(key.get()), &value);
      return PyLong_FromLong(value);
    }
    case 3: {
      char* value = nullptr;
      TVRgetbatchstrattr(batch, PyBytes_AS_STRING(key.get()), &value);
      // A null string from the library is returned as an empty str.
      tvr::Ref bytes = tvr::check(PyBytes_FromString(value ? value : ""));
      return tvr::call(state.bytestostring, {bytes.get()}).release();
    }
    default:
      raise_internal();
  }
}

PyObject* __setattr__(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1], *value = a[2];
  // Names starting with an underscore are the object's own fields and are stored in the ordinary
  // way, even on a freed batch. The constructor and dispose rely on this for _cbatch, _cenv and
  // _uenv.
  if (PyUnicode_Check(name) && PyUnicode_GetLength(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_') {
    tvr::check_status(PyObject_GenericSetAttr(self, name, value));
    return Py_NewRef(Py_None);
  }
  if (is_freed(self)) raise_freed();
  tvr::Ref key = attribute_key(name);
  int flags = attribute_flags(self, key.get());
  // No library attribute is ever written: an unknown name has already raised in attribute_flags,
  // one with the 0x10 bit is reported as not settable, and what remains is an internal error.
  if (flags & 0x10) tvr::raise_format(PyExc_AttributeError, "Attribute '%U' cannot be set", name);
  raise_internal();
}

PyObject* dispose(PyObject* const* a) {
  PyObject* self = a[0];
  // The environment references go first, whether or not a handle is open. Calling dispose again is
  // harmless, because the None in _cbatch then ends it before the library is called.
  tvr::setattr(self, "_cenv", Py_None);
  tvr::setattr(self, "_uenv", Py_None);
  PyObject* cbatch_name = tvr::interned("_cbatch");
  if (!tvr::hasattr(self, cbatch_name)) return Py_NewRef(Py_None);
  tvr::Ref cbatch = tvr::getattr(self, cbatch_name);
  if (cbatch.get() == Py_None) return Py_NewRef(Py_None);
  int status = TVRfreebatch(static_cast<TVRbatch*>(handle_of(cbatch.get())));
  // Cleared before the status is looked at, so a failed free still leaves the batch marked as
  // freed and the same handle is not freed twice.
  tvr::setattr(self, cbatch_name, Py_None);
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

// Goes through the method lookup rather than calling the function above, so a dispose overridden
// in a subclass is the one that runs.
PyObject* __del__(PyObject* const* a) { return tvr::call_method(a[0], "dispose", {}).release(); }

PyObject* close(PyObject* const* a) { return tvr::call_method(a[0], "dispose", {}).release(); }

PyObject* __enter__(PyObject* const* a) { return Py_NewRef(a[0]); }

PyObject* __exit__(PyObject* const* a) {
  tvr::call_method(a[0], "close", {});
  // False tells the with statement not to swallow an exception raised in its body.
  return Py_NewRef(Py_False);
}

PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  // Has to come before the id is read, since reading BatchID on a freed batch raises an error and
  // repr would then fail.
  if (is_freed(self)) return tvr::str("<tavrinpy.Batch, invalid or closed state>").release();
  tvr::Ref id = tvr::getattr(self, "BatchID");
  tvr::Ref text = tvr::str("<tavrinpy.Batch, ID {}>");
  return tvr::call_method(text.get(), "format", {id.get()}).release();
}

// Two batches are equal when their ids are, even if they hold different handles. Anything that is
// not a Batch gives False, while a freed batch on either side raises, because its id can no longer
// be read.
PyObject* __eq__(PyObject* const* a) {
  PyObject *self = a[0], *other = a[1];
  if (!tvr::is_instance(other, state.batch_class)) return Py_NewRef(Py_False);
  tvr::Ref mine = tvr::getattr(self, "batchID"), theirs = tvr::getattr(other, "batchID");
  return tvr::check(PyObject_RichCompare(mine.get(), theirs.get(), Py_EQ)).release();
}

PyObject* __dir__(PyObject* const* a) {
  PyObject* self = a[0];
  TVRenv* env = static_cast<TVRenv*>(attr_handle(self, "_cenv"));
  // A set merges the three sources, the class, the instance and the library, so that a name found
  // in more than one is listed once. Sets have no order, hence the sort at the end.
  tvr::Ref names = tvr::check(PySet_New(nullptr));
  tvr::Ref class_names = tvr::check(PyObject_Dir(reinterpret_cast<PyObject*>(Py_TYPE(self))));
  tvr::check_status(_PySet_Update(names.get(), class_names.get()));
  tvr::Ref instance_dict = tvr::getattr(self, "__dict__");
  // Updating a set from a dict adds its keys, here the names of the instance's fields.
  tvr::check_status(_PySet_Update(names.get(), instance_dict.get()));
  int count = TVRgetnumbatchattributes(env);
  for (int i = 0; i < count; ++i) {
    char* name = nullptr;
    TVRgetbatchattrname(env, i, &name);
    if (!name) continue;  // no text to build a name from
    tvr::Ref bytes = tvr::check(PyBytes_FromString(name));
    tvr::Ref text = tvr::call(state.bytestostring, {bytes.get()});
    tvr::check_status(PySet_Add(names.get(), text.get()));
  }
  tvr::Ref list = tvr::check(PySequence_List(names.get()));
  tvr::check_status(PyList_Sort(list.get()));
  return list.release();
}

// abort, retry, discard and update: one server request each.
template <int (*request)(TVRbatch*)>
PyObject* server_request(PyObject* const* a) {
  // The library function is a template argument, so each request becomes a function of its own
  // with the plain signature the method table needs.
  PyObject* self = a[0];
  int status = request(static_cast<TVRbatch*>(attr_handle(self, "_cbatch")));
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

PyObject* getJSONSolution(PyObject* const* a) {
  PyObject* self = a[0];
  char* text = nullptr;
  int status = TVRgetbatchjsonsolution(static_cast<TVRbatch*>(attr_handle(self, "_cbatch")), &text);
  if (status) tvr::raise_tavrin_error(status, self);
  PyObject* json =
      PyUnicode_DecodeUTF8(text ? text : "", text ? static_cast<Py_ssize_t>(std::strlen(text)) : 0, "strict");
  // The library's text is released before the decoded result is checked, so it does not leak when
  // strict decoding fails and check throws.
  TVRfree(text);
  return tvr::check(json).release();
}

PyObject* writeJSONSolution(PyObject* const* a) {
  PyObject *self = a[0], *filename = a[1];
  // os.fsencode accepts str, bytes and path-like objects alike and gives bytes in the file
  // system's encoding.
  tvr::Ref path = tvr::call_method(state.os, "fsencode", {filename});
  const char* cpath = tvr::library_file_name(path.get());
  int status = TVRwritebatchjsonsolution(static_cast<TVRbatch*>(attr_handle(self, "_cbatch")), cpath);
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

constexpr const char* kBatchDoc =
    "Batch object: a handle on one batch optimization request of the Marrowby batch server.\n"
    "Open a request with Batch(batchID, env), batchID being what Model.optimizeBatch() returned.\n"
    "\n"
    "Commonly used methods:\n"
    "  abort(): abort processing of the request\n"
    "  discard(): discard the request's data on the server\n"
    "  dispose(): free the resources of this object\n"
    "  getJSONSolution(): the solution of the request as JSON text\n"
    "  update(): refresh the batch attributes from the server\n"
    "\n"
    "Attributes (read-only, names in any letter case):\n"
    "  BatchErrorCode: last error code of the batch object\n"
    "  BatchErrorMessage: last error text of the batch object\n"
    "  BatchID: id of the batch request\n"
    "  BatchStatus: status of the batch object (TVR.BATCH_SUBMITTED, TVR.BATCH_ABORTED,\n"
    "    TVR.BATCH_FAILED, TVR.BATCH_COMPLETED)\n";

constexpr const char* kAbortDoc =
    "ROUTINE:\n  abort()\n\nPURPOSE:\n"
    "  Ask the batch server to abort processing of the request; its status becomes\n"
    "  TVR.BATCH_ABORTED.\n\nARGUMENTS:\n  None.\n\nRETURN VALUE:\n  None.\n\nEXAMPLE:\n  batch.abort()\n";
constexpr const char* kRetryDoc =
    "ROUTINE:\n  retry()\n\nPURPOSE:\n"
    "  Ask the batch server to retry a failed or aborted request; its status becomes\n"
    "  TVR.BATCH_SUBMITTED.\n\nARGUMENTS:\n  None.\n\nRETURN VALUE:\n  None.\n\nEXAMPLE:\n  batch.retry()\n";
constexpr const char* kDiscardDoc =
    "ROUTINE:\n  discard()\n\nPURPOSE:\n"
    "  Ask the batch server to discard the request's input and output data, a stored solution\n"
    "  included, to save server storage once the solution has been fetched. Later queries of the\n"
    "  request fail with TVR_ERROR_DATA_NOT_AVAILABLE.\n\nARGUMENTS:\n  None.\n\nRETURN VALUE:\n"
    "  None.\n\nEXAMPLE:\n  batch.discard()\n";
constexpr const char* kUpdateDoc =
    "ROUTINE:\n  update()\n\nPURPOSE:\n  Refresh all locally cached batch attributes from the server.\n\n"
    "ARGUMENTS:\n  None.\n\nRETURN VALUE:\n  None.\n\nEXAMPLE:\n  batch.update()\n";
constexpr const char* kGetJSONSolutionDoc =
    "ROUTINE:\n  getJSONSolution()\n\nPURPOSE:\n"
    "  The stored solution of a completed request as JSON text; the request's status must be\n"
    "  TVR.BATCH_COMPLETED.\n\nARGUMENTS:\n  None.\n\nRETURN VALUE:\n  A str.\n\nEXAMPLE:\n"
    "  json = batch.getJSONSolution()\n";
constexpr const char* kWriteJSONSolutionDoc =
    "ROUTINE:\n  writeJSONSolution(filename)\n\nPURPOSE:\n"
    "  Store the solution of a completed request, as JSON text, in a file; the request's status\n"
    "  must be TVR.BATCH_COMPLETED.\n\nARGUMENTS:\n  filename: Name of the file (str, bytes or path-like).\n\n"
    "RETURN VALUE:\n  None.\n\nEXAMPLE:\n  batch.writeJSONSolution(\"solution.json\")\n";
constexpr const char* kDisposeDoc =
    "ROUTINE:\n  dispose()\n\nPURPOSE:\n"
    "  Free all resources of this object. The object must not be used afterwards.\n\n"
    "ARGUMENTS:\n  None.\n\nRETURN VALUE:\n  None.\n\nEXAMPLE:\n  batch.dispose()\n";

// Batch methods answer argument errors in the interpreter's own words.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, tvr::Wording::Interpreter};
}

// Runs once the module is imported. The state is filled before the class is built, and an import
// that fails here keeps Batch from being created half working.
void body(PyObject* module) {
  // The signature text spells out the type of the pointer it is bound to, so the two have to be
  // changed together.
  tvr::bind(state.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.model_message, "tavrinpy._exception", "_get_model_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.wrapptr, "tavrinpy._util", "_wrapptr", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");

  state.os = tvr::import("os").release();
  state.tavrin = tvr::import_from("tavrinpy._core", "tavrin").release();
  // The result is not kept; the line only makes the lookup happen at import.
  tvr::import_from("tavrinpy._exception", "TavrinError");
  tvr::Ref tvr_class = tvr::import_from("tavrinpy._tvr", "TVR");
  state.internal_code = tvr::getattr(tvr_class.get(), "INTERNAL").release();
  state.bytestostring = tvr::import_from("tavrinpy._util", "_bytestostring").release();
  state.stringtobytes = tvr::import_from("tavrinpy._util", "_stringtobytes").release();

  tvr::ClassBuilder batch(module, "Batch", kBatchDoc);
  // Defaults belong to the last parameters, as in Python, so this single None is the default of
  // env and Batch(batchID) reaches __init__ with None there.
  tvr::Ref env_default = tvr::tuple({Py_None});
  batch.static_method(def("__new__", "cls, *args, **kwargs", __new__))
      .method(def("__init__", "self, batchID, env", __init__), env_default.get())
      .method(def("__getattr__", "self, name", __getattr__))
      .method(def("__setattr__", "self, name, value", __setattr__))
      .method(def("__del__", "self", __del__))
      .method(def("dispose", "self", dispose, kDisposeDoc))
      .method(def("close", "self", close, "Synonymous to Batch.dispose()"))
      .method(def("__enter__", "self", __enter__))
      .method(def("__exit__", "self, exc_type, exc_value, traceback", __exit__))
      .method(def("__eq__", "self, other", __eq__))
      .method(def("__repr__", "self", __repr__))
      .method(def("__dir__", "self", __dir__))
      .method(def("abort", "self", server_request<TVRabortbatch>, kAbortDoc))
      .method(def("retry", "self", server_request<TVRretrybatch>, kRetryDoc))
      .method(def("discard", "self", server_request<TVRdiscardbatch>, kDiscardDoc))
      .method(def("update", "self", server_request<TVRupdatebatch>, kUpdateDoc))
      .method(def("getJSONSolution", "self", getJSONSolution, kGetJSONSolutionDoc))
      .method(def("writeJSONSolution", "self, filename", writeJSONSolution, kWriteJSONSolutionDoc));
  // Known only after the build, and needed by __eq__ for its type test.
  state.batch_class = batch.build().release();
}

}  // namespace

TVR_MODULE(_batch, body)
