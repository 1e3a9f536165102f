// The parts of `tavrinpy._model` and what they share: the bound native functions, the module's
// names looked up at call time, the fixed error pairs and the registry from which `Model` is
// assembled (each concern registers its own members; absent members are simply not registered).
#pragma once

#include <tavrin140.h>

#include <tvr/function.h>
#include <tvr/ref.h>

namespace tavrinpy::model {

struct State {
  int (*logcallbackstub)(char*, void*) = nullptr;
  int (*callbackstub)(void*, void*, int, void*) = nullptr;
  int (*tunercallbackstub)(void*, void*, int, void*) = nullptr;
  PyObject* (*model_message)(void*) = nullptr;
  PyObject* (*wrapptr)(void*) = nullptr;
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* (*new_handle)(PyObject*, PyObject*, PyObject*) = nullptr;
  PyObject* globals = nullptr;      // the module's dict: the module lives as long as the process
  PyObject* model_class = nullptr;  // `Model`, kept by that dict
};
extern State state;

// A name of the module's namespace (a literal), looked up at each use so that replacing a module
// attribute changes what the methods call (borrowed); NameError when missing.
PyObject* global(const char* name);

// `self.name(*args)`: by name, so that a subclass may replace the method; for an exact `Model`,
// whose members nothing replaces, the member `impl` runs straight away (`args` complete).
tvr::Ref call_member(PyObject* self, const char* name, tvr::Impl impl, std::initializer_list<PyObject*> args);

// `cls(cmodel, index)`: a new element handle of the class the module names.
tvr::Ref new_handle(PyObject* cls, PyObject* cmodel, PyObject* index);

// `_ptr(wrapper)`; a null result is an error only when one is pending (None also gives null).
void* handle_of(PyObject* wrapper);
// `_ptr(obj._cmodel)`, read afresh.
TVRmodel* model_of(PyObject* obj);
// `_wrapptr(p)`.
tvr::Ref wrap(void* p);
// `os.fsencode(filename)`, checked as a file name for the library (tvr::library_file_name); the
// bytes object keeps the text alive for the call.
tvr::Ref file_name(PyObject* filename);

// The fixed (code, message) pairs raised as TavrinError.
struct ErrorPair {
  long code;
  const char* message;
};
namespace pairs {
inline constexpr ErrorPair env_number{-1, "Environment number must be non-negative"};
inline constexpr ErrorPair callback_not_callable{-1, "Callback argument must be a callable"};
inline constexpr ErrorPair remove_kind{-1,
                                       "Item to be removed not a Var, Constr, SOS, QConstr, NLConstr, or GenConstr"};
inline constexpr ErrorPair remove_not_in_model{-1, "Item to be removed is not in model"};
inline constexpr ErrorPair remove_var{-1, "Tried to remove a variable that does not exist"};
inline constexpr ErrorPair remove_constr{-1, "Tried to remove a constraint that does not exist"};
inline constexpr ErrorPair remove_sos{-1, "Tried to remove an SOS that does not exist"};
inline constexpr ErrorPair remove_qconstr{-1, "Tried to remove a quadratic constraint that does not exist"};
inline constexpr ErrorPair remove_nlconstr{-1, "Tried to remove a nonlinear constraint that does not exist"};
inline constexpr ErrorPair remove_genconstr{-1, "Tried to remove a general constraint that does not exist"};
inline constexpr ErrorPair model_freed{0, "Model has already been freed"};
inline constexpr ErrorPair env_closed{-1, "Environment is in invalid or closed state"};
inline constexpr ErrorPair objective_genexpr{-1, "Objective cannot be a general expression"};
inline constexpr ErrorPair objective_multi_linear{-1, "Objective must be linear for multi-objective model"};
inline constexpr ErrorPair pwl_lengths{-1, "Arguments x and y must have the same length"};
inline constexpr ErrorPair getattr_argument{-1, "Unrecognized argument to getAttr"};
inline constexpr ErrorPair relax_failed{-1, "Failed to create relaxation"};
inline constexpr ErrorPair fixed_failed{-1, "Failed to create fixed model"};
inline constexpr ErrorPair presolve_failed{-1, "Unable to create presolved model"};
inline constexpr ErrorPair dual_failed{-1, "Unable to create dual model"};
inline constexpr ErrorPair feasibility_failed{-1, "Failed to create feasibility model"};
inline constexpr ErrorPair linearize_failed{-1, "Failed to create linearized model"};
inline constexpr ErrorPair scenario_failed{-1, "Failed to create single scenario model"};
inline constexpr ErrorPair relaxobjtype{0, "Invalid argument of relaxobjtype"};
inline constexpr ErrorPair penalty_vars{0, "Length of penalty list differs from length of variable list"};
inline constexpr ErrorPair penalty_constrs{0, "Length of penalty list differs from length of constraint list"};
inline constexpr ErrorPair invalid_argument{0, "Invalid argument"};
inline constexpr ErrorPair attribute_types{0, "Attribute types are not compatible"};
inline constexpr ErrorPair lconstr_sense_name{0, "Invalid sense or name to Model.addLConstr"};
inline constexpr ErrorPair lconstr_argument{0, "Invalid argument to Model.addLConstr"};
inline constexpr ErrorPair constr_argument{0, "Invalid argument to Model.addConstr"};
inline constexpr ErrorPair mconstr_columns{-1, "Incompatible no. columns in argument 'A'"};
inline constexpr ErrorPair mconstr_sense{-1, "Incompatible 'sense' argument length"};
inline constexpr ErrorPair mconstr_rhs{-1, "Incompatible 'rhs' argument length"};
inline constexpr ErrorPair c_not_1d{-1, "'c' argument must be a 1-D array"};
inline constexpr ErrorPair c_length{-1, "Incompatible 'c' argument length"};
inline constexpr ErrorPair q_x_dimensions{-1, "Q and x dimensions do not match"};
inline constexpr ErrorPair sos_weights{0, "Length of weight list differs from length of variable list"};
inline constexpr ErrorPair pwl_points{-1, "Arguments xpts and ypts must have the same length"};
inline constexpr ErrorPair empty_polynomial{-1, "Error: empty polynomial function"};
inline constexpr ErrorPair cbget_array{0, "Array data requested from cbGet()"};
inline constexpr ErrorPair var_not_in_model{0, "Variable not in model"};
inline constexpr ErrorPair penalty_var_not_in_model{TVR_ERROR_NOT_IN_MODEL, "Variable not in model"};
inline constexpr ErrorPair penalty_constr_not_in_model{TVR_ERROR_NOT_IN_MODEL, "Constraint not in model"};
}  // namespace pairs

// TavrinError(code, message), the class looked up as a module global.
[[noreturn]] void raise_error(PyObject* code, const char* message);
[[noreturn]] void raise_pair(const ErrorPair& pair);
// TavrinError(0, "Model has already been freed") when `self._cmodel` is None.
void require_live(PyObject* self);

// A member of `Model`, registered by the file of its concern. `defaults` makes the tuple of
// default values once at load (null: no defaults). A property's getter is `def.impl`.
struct Member {
  tvr::FunctionDef def;
  enum class Kind { Method, Static, Property } kind = Kind::Method;
  tvr::Ref (*defaults)() = nullptr;
};
struct RegisterMember {
  explicit RegisterMember(Member m);
};
const Member* find_member(const char* name);

// `Model(cmodel=_wrapptr(created), env=user_env)`: a new Model that owns the library's new model.
tvr::Ref adopt_model(TVRmodel* created, PyObject* user_env);

// The module functions run by the finalizers (and `_clear_env_list`, also by the discard methods).
PyObject* _clear_env_list(PyObject* const* a);
PyObject* _finalize_model(PyObject* const* a);
PyObject* _finalize_objects(PyObject* const* a);

// Members that other members call on hot paths (through `call_member`).
PyObject* _setup(PyObject* const* a);
PyObject* _getupdatemode(PyObject* const* a);
PyObject* _addConstr(PyObject* const* a);
PyObject* addConstr(PyObject* const* a);
// `_setup` with its default: the handle lists, made again where a reset left them out.
void setup_handles(PyObject* self);

}  // namespace tavrinpy::model
