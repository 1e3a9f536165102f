"""Whole models and quadratic objective terms loaded from raw buffers."""
import numpy as np
import pytest

from tavrinpy import Env, Model, TavrinError, TVR
from tavrinpy import _brunok


@pytest.fixture
def quiet_env():
    e = Env()
    e.setParam("OutputFlag", 0)
    yield e
    e.close()


def column_data(A):
    """Column-compressed buffers of a dense matrix."""
    A = np.asarray(A, dtype=float)
    vbeg, vlen, vind, vval = [], [], [], []
    for j in range(A.shape[1]):
        rows = np.nonzero(A[:, j])[0]
        vbeg.append(len(vind))
        vlen.append(len(rows))
        vind.extend(rows)
        vval.extend(A[rows, j])
    return dict(vbeg=np.array(vbeg, dtype=np.uint64), vlen=np.array(vlen, dtype=np.int32),
                vind=np.array(vind, dtype=np.int32), vval=np.array(vval, dtype=float))


def test_loaded_model_equals_the_model_built_term_by_term(quiet_env):
    A = [[1, 2, 0], [3, 0, 1]]
    m = _brunok._load_model_memoryview(
        env=quiet_env, numvars=3, numconstrs=2, sense=b"<>", rhs=np.array([8.0, 3.0]), modelname=b"raw",
        objsense=-1.0, objcon=1.5, obj=np.array([1.0, 1.0, 2.0]), ub=np.array([4.0, 4.0, 1.0]),
        vtype=b"CIC", **column_data(A))
    assert isinstance(m, Model) and m.ModelName == "raw" and (m.NumVars, m.NumConstrs) == (3, 2)
    m.optimize()

    ref = Model(env=quiet_env)
    x = ref.addVars(3, ub=[4, 4, 1], vtype=["C", "I", "C"])
    ref.addConstr(x[0] + 2 * x[1] <= 8)
    ref.addConstr(3 * x[0] + x[2] >= 3)
    ref.setObjective(x[0] + x[1] + 2 * x[2] + 1.5, TVR.MAXIMIZE)
    ref.optimize()
    assert m.ObjVal == pytest.approx(ref.ObjVal)
    assert [v.X for v in m.getVars()] == pytest.approx([v.X for v in x.values()])
    assert [[m.getCoeff(c, v) for v in m.getVars()] for c in m.getConstrs()] == A
    m.dispose()
    ref.dispose()


def test_empty_model_and_library_defaults(quiet_env):
    m = _brunok._load_model_memoryview(env=quiet_env, numvars=0, numconstrs=0, sense=b"", rhs=np.zeros(0),
                                       vbeg=np.zeros(0, np.uint64), vlen=np.zeros(0, np.int32),
                                       vind=np.zeros(0, np.int32), vval=np.zeros(0))
    assert (m.NumVars, m.NumConstrs, m.ModelName) == (0, 0, "")
    m.dispose()
    m = _brunok._load_model_memoryview(env=quiet_env, numvars=1, numconstrs=0, sense=b"", rhs=np.zeros(0),
                                       vbeg=np.zeros(1, np.uint64), vlen=np.zeros(1, np.int32),
                                       vind=np.zeros(0, np.int32), vval=np.zeros(0))
    v = m.getVars()[0]
    assert (v.LB, v.UB, v.Obj, v.VType) == (0.0, float("inf"), 0.0, "C")
    m.dispose()


def test_loader_errors(quiet_env):
    base = dict(env=quiet_env, numvars=1, numconstrs=1, sense=b"<", rhs=np.ones(1), vbeg=np.zeros(1, np.uint64),
                vlen=np.ones(1, np.int32), vind=np.zeros(1, np.int32), vval=np.ones(1))
    with pytest.raises(TypeError, match="^'env' must be an Env object$"):
        _brunok._load_model_memoryview(**{**base, "env": None})
    with pytest.raises(ValueError, match="^'vbeg' array must be uint64 data type$"):
        _brunok._load_model_memoryview(**{**base, "vbeg": np.zeros(1, np.int64)})
    # Without the checks the buffers are still acquired with their element kind.
    for changes in ({"vbeg": np.zeros(1, np.int64)}, {"rhs": np.ones(1, np.float32)}):
        with pytest.raises(ValueError):
            _brunok._load_model_memoryview(**{**base, **changes}, check=False)
    with pytest.raises(TypeError):
        _brunok._load_model_memoryview(**{**base, "sense": "<"}, check=False)
    with pytest.raises(TypeError):
        _brunok._load_model_memoryview(**{**base, "modelname": "name"})
    # The library's refusal comes with its status and the environment's message.
    with pytest.raises(TavrinError) as got:
        _brunok._load_model_memoryview(**{**base, "vind": np.array([5], np.int32)})
    assert got.value.errno == TVR.ERROR_INDEX_OUT_OF_RANGE and "Row index 5" in got.value.message
    with pytest.raises(TypeError, match=r"^_load_model_memoryview\(\) needs keyword-only argument env$"):
        _brunok._load_model_memoryview()


@pytest.mark.parametrize("modelname, error", [
    (b"a\0b", ValueError),  # the library would name the model "a"
    (bytearray(b"a\0b"), ValueError),
    (b"\xff\xfe", UnicodeDecodeError),  # ModelName could not be read back
])
@pytest.mark.parametrize("check", [True, False])
def test_model_name_the_library_would_misread_is_refused(lib, quiet_env, modelname, error, check):
    lib.dll.TVRtestcalljournal.restype = lib.ctypes.c_char_p
    lib.dll.TVRtestrecordcalls(1)
    with pytest.raises(error):
        _brunok._load_model_memoryview(env=quiet_env, numvars=0, numconstrs=0, sense=b"", rhs=np.zeros(0),
                                       vbeg=np.zeros(0, np.uint64), vlen=np.zeros(0, np.int32),
                                       vind=np.zeros(0, np.int32), vval=np.zeros(0), modelname=modelname, check=check)
    calls = lib.dll.TVRtestcalljournal().decode().split()
    lib.dll.TVRtestrecordcalls(0)
    assert "TVRXloadmodel" not in calls


def test_keyword_defaults_are_fixed_at_load():
    assert _brunok._load_model_memoryview.__kwdefaults__ == dict(
        modelname=None, objsense=TVR.MINIMIZE, objcon=0.0, obj=None, lb=None, ub=None, vtype=None, check=True)
    assert _brunok._load_model_memoryview.__defaults__ is None
    assert "buffer" in _brunok._load_model_memoryview.__doc__


def test_quadratic_terms_from_buffers(quiet_env):
    m = Model(env=quiet_env)
    x = m.addVars(2, lb=-10)
    m.addConstr(x[0] + x[1] == 2)
    m.update()
    assert _brunok._add_qp_terms_memoryview(model=m, numqnz=2, qrow=np.array([0, 1], np.int32),
                                            qcol=np.array([0, 1], np.int32), qval=np.array([1.0, 3.0])) is None
    m.update()
    m.optimize()
    # x0^2 + 3 x1^2 on x0 + x1 = 2: x0 = 1.5, x1 = 0.5.
    assert [x[0].X, x[1].X] == pytest.approx([1.5, 0.5], abs=1e-5)
    with pytest.raises(TypeError, match="^'model' must be an Model object$"):
        _brunok._add_qp_terms_memoryview(model=quiet_env, numqnz=0, qrow=None, qcol=None, qval=None)
    with pytest.raises(TavrinError) as got:
        _brunok._add_qp_terms_memoryview(model=m, numqnz=1, qrow=np.array([7], np.int32),
                                         qcol=np.array([0], np.int32), qval=np.ones(1))
    assert got.value.errno != 0
    m.dispose()


def test_freed_handles_reach_the_library_as_null_and_are_refused(quiet_env):
    m = Model(env=quiet_env)
    m.dispose()
    with pytest.raises(TavrinError) as got:
        _brunok._add_qp_terms_memoryview(model=m, numqnz=0, qrow=np.zeros(0, np.int32),
                                         qcol=np.zeros(0, np.int32), qval=np.zeros(0))
    assert got.value.errno == TVR.ERROR_NULL_ARGUMENT
