"""Construction, ownership and disposal of a model: the solver model is freed exactly once."""
import gc
import subprocess
import sys
import textwrap

import pytest

import tavrinpy._model as model_module
from tavrinpy._core import SOS, Constr, GenConstr, NLConstr, QConstr, Var, tavrin
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

FREED = "Model has already been freed"


def assert_freed(call):
    with pytest.raises(TavrinError) as info:
        call()
    assert (info.value.errno, str(info.value)) == (0, FREED)


def test_new_model_in_default_environment(solver):
    default = tavrin._getdefaultenv()
    solver.record()
    m = Model()
    assert solver.calls() == ["TVRnewmodel", "TVRgetenv", "TVRupdatemodel", "TVRsetlogcallbackfunc", "TVRupdatemodel"]
    assert m._uenv is default
    assert m.ModelName == ""
    assert [m._internal_vars, m._constrs, m._sos, m._qconstrs, m._nlconstrs, m._genconstrs] == [[]] * 6
    assert (m._callback, m._updatemode, m._newranges, m._nosetup) == (None, -1, 0, False)
    assert m._concurrent_envs == [] and m._multiobj_envs == []
    assert m._env._cenv is not None and m._env is not m._uenv
    assert m.Params is m.params and vars(m)["Params"] is m.Params
    m.dispose()


def test_new_model_in_given_environment(env):
    with Model("Zürich", env) as m:
        assert m._uenv is env
        assert m.ModelName == "Zürich"
    with Model(name=b"raw", env=env) as m:
        assert m.ModelName == "raw"


@pytest.mark.parametrize("name, error", [(3, TypeError), ("a\0b", ValueError), (b"\xff\xfe", UnicodeDecodeError)])
def test_bad_name_fails_before_any_solver_call(solver, name, error):
    solver.record()
    with pytest.raises(error):
        Model(name)
    assert solver.calls() == []


def test_failed_creation_reports_the_environment_message(solver, env):
    solver.dll.TVRtestinjectfault(b"TVRnewmodel", 1, 10003, b"no model today")
    with pytest.raises(TavrinError) as info:
        Model(env=env)
    assert (info.value.errno, str(info.value)) == (10003, "no model today")


@pytest.mark.parametrize("with_env", [True, False])
def test_adopting_a_solver_model(solver, env, with_env):
    cmodel = solver.new_model(env, vars=2)
    raw = solver.lib.handle(cmodel)
    solver.record()
    m = Model(cmodel=cmodel, env=env) if with_env else Model(cmodel=cmodel)
    assert solver.calls() == ["TVRgetenv", "TVRsetlogcallbackfunc", "TVRupdatemodel"]
    assert m._cmodel is cmodel
    assert m._uenv is (env if with_env else None)
    assert m._internal_vars is None and m._sos is None
    assert m._finalizer.alive and m._object_finalizer.alive
    m.dispose()
    assert not solver.is_live(raw)


def test_adopting_what_is_no_handle_wrapper_fails():
    with pytest.raises(ValueError):
        Model(cmodel="not a handle")


def test_dispose_frees_once_and_detaches_every_handle(solver):
    m = Model(cmodel=solver.new_model(vars=3, constrs=2, sos=1))
    vars_, constrs, soss = m.getVars(), m.getConstrs(), m.getSOSs()
    raw = solver.lib.handle(m._cmodel)
    solver.record()
    assert m.dispose() is None
    assert m.close() is None
    assert solver.calls() == ["TVRfreemodel"]
    assert not solver.is_live(raw)
    for name in ("_cmodel", "_uenv", "_internal_vars", "_constrs", "_sos", "_qconstrs", "_nlconstrs", "_genconstrs"):
        assert getattr(m, name) is None
    assert [(h._cmodel, h.__cindex__()) for h in vars_ + constrs + soss] == [(None, -1)] * 6
    assert m.Params is m.params and m._env is not None


def test_with_block_disposes_also_when_the_block_raises(solver):
    with pytest.raises(KeyError):
        with Model() as m:
            raw = solver.lib.handle(m._cmodel)
            raise KeyError("inside")
    assert not solver.is_live(raw)
    assert m.__exit__(None, None, None) is False


def test_garbage_collection_frees_the_solver_model(solver):
    gc.collect()  # what earlier tests left in cycles is freed now, not below
    m = Model()
    raw = solver.lib.handle(m._cmodel)
    solver.record()
    del m
    gc.collect()
    assert solver.calls().count("TVRfreemodel") == 1
    assert not solver.is_live(raw)


def test_interpreter_exit_frees_the_solver_model():
    code = """
        import atexit, ctypes, os
        import tavrinpy
        from tavrinpy._model import Model
        dll = ctypes.CDLL(os.path.join(os.path.dirname(tavrinpy.__file__), "libtavrin140.so"))
        dll.TVRgetenv.restype = ctypes.c_void_p
        dll.TVRgetenv.argtypes = [ctypes.c_void_p]
        handles = []
        # Registered before any finalizer exists, so it runs after the finalizers' exit hook.
        atexit.register(lambda: print("live" if dll.TVRgetenv(handles[0]) else "freed"))
        m = Model()
        handles.append(ctypes.pythonapi.PyCapsule_GetPointer(ctypes.py_object(m._cmodel), None))
    """
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", "freed\n")


def test_later_use_reports_the_freed_model():
    m = Model()
    m.dispose()
    assert_freed(lambda: m.NumVars)
    assert_freed(lambda: m._never_assigned)
    assert_freed(lambda: hasattr(m, "_never_assigned"))
    assert_freed(lambda: dir(m))
    assert_freed(m.update)
    assert_freed(m.getVars)
    assert_freed(m.getJSONSolution)


def test_dispose_clears_a_running_solve_mark(env):
    a, b = Model(env=env), Model(env=env)
    a._mark_async_running()
    a.dispose()
    assert (a._internal_state._async_in_progress, env._async_in_progress) == (False, False)
    b.update()
    b.dispose()


def test_failed_construction_frees_the_solver_model(solver, env):
    # Another model of the environment solves in the background: the update of construction refuses.
    env._async_in_progress = True
    solver.record()
    with pytest.raises(TavrinError) as info:
        Model(env=env)
    assert info.value.errno == TVR.Error.OPTIMIZATION_IN_PROGRESS
    assert solver.calls().count("TVRfreemodel") == 1
    env._async_in_progress = False


def test_failed_log_registration_frees_the_solver_model(solver, env):
    solver.dll.TVRtestinjectfault(b"TVRsetlogcallbackfunc", 1, 10003, b"no log")
    solver.record()
    with pytest.raises(TavrinError) as info:
        Model(env=env)
    assert (info.value.errno, str(info.value)) == (10003, "no log")
    assert solver.calls()[-1] == "TVRfreemodel"


class Closing:
    def __init__(self, log, name, fail=False):
        self.log, self.name, self.fail = log, name, fail

    def close(self):
        self.log.append(self.name)
        if self.fail:
            raise OSError("close failed")


def test_clear_env_list_closes_the_latest_first():
    log = []
    envs = [Closing(log, "first"), Closing(log, "second")]
    assert model_module._clear_env_list(envs) is None
    assert (log, envs) == (["second", "first"], [])


def test_finalize_model_frees_even_when_closing_fails(solver):
    cmodel = solver.new_model()
    raw = solver.lib.handle(cmodel)
    log = []
    with pytest.raises(OSError):
        model_module._finalize_model(cmodel, model_module._ModelState(), None, Closing(log, "own", fail=True), [], [])
    assert not solver.is_live(raw)


def test_finalize_model_closes_environments_before_freeing(solver):
    cmodel = solver.new_model()
    log = []
    concurrent = [Closing(log, "c0"), Closing(log, "c1")]
    multiobj = [Closing(log, "m0")]
    model_module._finalize_model(model_state=model_module._ModelState(), cmodel=cmodel, user_env=None,
                                 model_env=Closing(log, "own"), concurrent_envs=concurrent, multiobj_envs=multiobj)
    assert log == ["own", "c1", "c0", "m0"]
    assert not solver.is_live(solver.lib.handle(cmodel))


def test_finalize_objects_detaches_each_kind(solver):
    cmodel = solver.new_model()
    kinds = [(Var, "_colno"), (Constr, "_rowno"), (SOS, "_sosno"), (QConstr, "_qconstrno"), (NLConstr, "_nlconstrno"),
             (GenConstr, "_genconstrno")]
    handles = [[cls(cmodel, 2)] for cls, _ in kinds]
    model_module._finalize_objects(*handles[:2], None, *handles[3:])
    for (cls, index), (handle,) in zip(kinds, handles):
        expected = (cmodel, 2) if cls is SOS else (None, -1)
        assert (handle._cmodel, getattr(handle, index)) == expected
    Model(cmodel=cmodel).dispose()
