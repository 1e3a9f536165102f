"""Linear constraints by the matrix: addMConstr, the matrix branch of addConstr, getA and the
matrix objective."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import TVR, Model, MVar, TavrinError
from tavrinpy._zandor import MConstr

from ..element_models import new_model

A = np.array([[1.0, 2.0, 0.0], [0.0, 1.0, -1.0], [3.0, 0.0, 0.0]])
B = np.array([4.0, 1.0, 6.0])


@pytest.fixture(params=[0, 1])
def model_by_mode(request):
    m = new_model(request.param)
    yield m
    m.dispose()


def in_step(m):
    return m.NumConstrs == len(m._constrs)


@pytest.mark.parametrize("form", [np.array, sp.csr_matrix, sp.csc_matrix, sp.coo_matrix])
def test_addmconstr_forms_round_trip_through_getA(model_by_mode, form):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    c = model_by_mode.addMConstr(form(A), x, "<", B)
    assert isinstance(c, MConstr) and c.shape == (3,)
    model_by_mode.update()
    assert in_step(model_by_mode)
    assert (model_by_mode.getA().toarray() == A).all()
    assert list(c.RHS) == list(B) and list(c.Sense) == ["<"] * 3


def test_int64_indices_and_unsorted_rows_are_cleaned(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    M = sp.csr_matrix(A)
    M.indices = M.indices.astype(np.int64)
    M.indptr = M.indptr.astype(np.int64)
    model_by_mode.addMConstr(M, x, "=", B)
    dup = sp.csr_matrix((np.array([1.0, 2.0]), np.array([1, 1]), np.array([0, 2])), shape=(1, 3))
    model_by_mode.addMConstr(dup, x[::-1], ">", np.array([0.0]))
    model_by_mode.update()
    assert (model_by_mode.getA().toarray() == np.vstack([A, [[0.0, 3.0, 0.0]]])).all()
    assert in_step(model_by_mode)


@pytest.mark.parametrize("name, expected", [
    ("c", ["c[0]", "c[1]", "c[2]"]),
    (b"c", ["c[0]", "c[1]", "c[2]"]),
    (["a", "b", "d"], ["a", "b", "d"]),
    ("", ["", "", ""]),
    (None, ["", "", ""]),
])
def test_names(model_by_mode, name, expected):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    c = model_by_mode.addMConstr(A, x, TVR.LESS_EQUAL, B, name)
    model_by_mode.update()
    assert list(c.ConstrName) == expected


@pytest.mark.parametrize("name, error, message", [
    ("a\0b", ValueError, "^embedded null character$"),
    (b"a\0b", ValueError, "^embedded null character$"),
    (b"\xff", UnicodeDecodeError, "utf-8"),  # its names could not be read back
])
def test_name_prefix_refused_before_any_row(model_by_mode, name, error, message):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    with pytest.raises(error, match=message):
        model_by_mode.addMConstr(A, x, "<", B, name)
    model_by_mode.update()
    assert model_by_mode.NumConstrs == 0


def test_update_mode_numbering(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    model_by_mode.addMConstr(A, x, "<", B)
    c = model_by_mode.addMConstr(A, x, "<", B)
    expected = [3, 4, 5] if model_by_mode._getupdatemode() == 1 else [-1, -1, -1]
    assert list(c._idxarr()) == expected
    model_by_mode.update()
    assert list(c._idxarr()) == [3, 4, 5] and in_step(model_by_mode)


def test_empty_block_and_rows_without_entries(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    c = model_by_mode.addMConstr(np.zeros((0, 3)), x, np.array([], dtype="S1"), np.array([]))
    assert c.shape == (0,) and repr(c) == "<MConstr (0,)>"
    z = model_by_mode.addMConstr(sp.csr_matrix((2, 3)), x, "=", np.array([0.0, 0.0]))
    model_by_mode.update()
    assert z.shape == (2,) and model_by_mode.NumNZs == 0 and in_step(model_by_mode)


def test_x_none_means_all_variables_including_pending():
    model = new_model(1)
    model.addMVar(2)
    model.addVar()
    c = model.addMConstr(A, None, "<", B)
    model.update()
    assert c.size == 3 and (model.getA().toarray() == A).all()


@pytest.mark.parametrize("args, message", [
    ((A, 4, "<", B), "Incompatible no. columns in argument 'A'"),
    ((A, 3, np.array([b"<", b"<"]), B), "Incompatible 'sense' argument length"),
    ((A, 3, "<", np.ones(4)), "Incompatible 'rhs' argument length"),
])
def test_length_errors(model_by_mode, args, message):
    x = model_by_mode.addMVar(args[1])
    model_by_mode.update()
    with pytest.raises(TavrinError, match=message) as e:
        model_by_mode.addMConstr(args[0], x, args[2], args[3])
    assert e.value.errno == -1 and model_by_mode._constrs == []


def test_refusals_before_any_row(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    bad = A.copy()
    bad[2, 0] = np.nan
    with pytest.raises(TavrinError, match="Linear coefficients include NaN values"):
        model_by_mode.addMConstr(bad, x, "<", B)
    with pytest.raises(IndexError):
        model_by_mode.addMConstr(A, x, "<", B, name=["a", "b"])
    other = Model()
    y = other.addMVar(3)
    other.update()
    with pytest.raises(TavrinError, match="Variable not in model") as e:
        model_by_mode.addMConstr(A, y, "<", B)
    assert e.value.errno == TVR.ERROR_NOT_IN_MODEL
    model_by_mode.update()
    assert model_by_mode.NumConstrs == 0 and model_by_mode._constrs == []
    other.dispose()


def test_removed_variables_are_refused(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    model_by_mode.update()
    model_by_mode.remove(x[1].item())
    model_by_mode.update()
    with pytest.raises(TavrinError, match="Variable not in model"):
        model_by_mode.addMConstr(A, x, "<", B)


def test_library_refusal_adds_nothing(lib, model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    lib.dll.TVRtestinjectfault(b"TVRaddconstrs", 1, 10003, b"no rows")
    with pytest.raises(TavrinError, match="no rows") as e:
        model_by_mode.addMConstr(A, x, "<", B)
    lib.dll.TVRtestclearfaults()
    assert e.value.errno == 10003 and model_by_mode._constrs == []
    model_by_mode.update()
    assert model_by_mode.NumConstrs == 0


def test_invalid_sense_adds_nothing(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    with pytest.raises(TavrinError):
        model_by_mode.addMConstr(A, x, np.array([b"<", b"?", b"="]), B)
    model_by_mode.update()
    assert model_by_mode.NumConstrs == 0 and model_by_mode._constrs == []


def test_matrix_comparison_in_addconstr(model_by_mode):
    x = model_by_mode.addMVar((2, 3))
    model_by_mode.update()
    c = model_by_mode.addConstr(x @ np.ones(3) + 1.0 <= np.array([5.0, 6.0]), name="r")
    model_by_mode.update()
    assert c.shape == (2,)
    assert list(c.ConstrName) == ["r[0]", "r[1]"]
    assert list(c.RHS) == [4.0, 5.0]
    assert in_step(model_by_mode)


def test_nd_name_array_shape_mismatch(model_by_mode):
    x = model_by_mode.addMVar((3, 1))
    model_by_mode.update()
    with pytest.raises(ValueError, match=r"Mismatch between name array shape \(3,\) and constraint shape \(3, 1\)"):
        model_by_mode.addConstr(x + 0.0 >= 0, name=np.array(["a", "b", "c"]))
    assert model_by_mode._constrs == []


def test_matrix_road_and_term_road_write_the_same_model(tmp_path):
    rng = np.random.default_rng(3)
    M = sp.random(5, 4, density=0.5, random_state=4, format="csr")
    b = rng.uniform(1, 2, 5)
    files = []
    for road in ("matrix", "terms"):
        m = Model()
        x = m.addMVar(4, ub=10.0, name="x")
        if road == "matrix":
            m.addMConstr(M, x, "<", b, name="c")
            m.setMObjective(None, np.arange(1.0, 5.0), 0.0, None, None, x, TVR.MAXIMIZE)
        else:
            for i in range(5):
                row = M.getrow(i)
                expr = sum(v * x[j].item() for j, v in zip(row.indices, row.data))
                m.addLConstr(expr, "<", b[i], name=f"c[{i}]")
            m.setObjective(sum((j + 1.0) * x[j].item() for j in range(4)), TVR.MAXIMIZE)
        m.update()
        path = tmp_path / f"{road}.lp"
        m.write(str(path))
        files.append(path.read_text())
        m.Params.OutputFlag = 0
        m.optimize()
        files.append(m.ObjVal)
        m.dispose()
    assert files[0] == files[2]
    assert files[1] == pytest.approx(files[3])


def test_handles_after_solve():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(2)
    c = m.addConstr(np.array([[1.0, 1.0], [1.0, -1.0]]) @ x <= np.array([4.0, 1.0]))
    m.setObjective(np.array([1.0, 2.0]) @ x, TVR.MAXIMIZE)
    m.optimize()
    assert m.ObjVal == pytest.approx(8.0)
    assert c.Slack.tolist() == pytest.approx([0.0, 5.0])
    assert c.Pi.tolist() == pytest.approx([2.0, 0.0])


def test_setmobjective_quadratic_and_errors(model_by_mode):
    x = model_by_mode.addMVar(2)
    model_by_mode.update()
    model_by_mode.setMObjective(np.eye(2), np.array([1.0, 0.0]), 3.0, x, x, x, TVR.MINIMIZE)
    model_by_mode.update()
    assert model_by_mode.getQ().toarray().tolist() == [[1.0, 0.0], [0.0, 1.0]]
    assert model_by_mode.ObjCon == 3.0 and model_by_mode.NumQNZs == 2
    with pytest.raises(TavrinError, match="'c' argument must be a 1-D array"):
        model_by_mode.setMObjective(None, np.ones((1, 2)), 0.0)
    with pytest.raises(TavrinError, match="Incompatible 'c' argument length"):
        model_by_mode.setMObjective(None, np.ones(3), 0.0, xc=x)
    with pytest.raises(TavrinError, match="Q and x dimensions do not match"):
        model_by_mode.setMObjective(np.ones((2, 3)), None, 0.0, x, x)
    with pytest.raises(TavrinError, match="Linear coefficients include NaN values"):
        model_by_mode.setMObjective(None, np.array([np.nan, 1.0]), 0.0, xc=x)
    with pytest.raises(TavrinError, match="Quadratic coefficients include NaN values"):
        model_by_mode.setMObjective(np.array([[np.nan, 0], [0, 1.0]]), None, 0.0, x, x)
    model_by_mode.update()
    assert model_by_mode.ObjCon == 3.0 and model_by_mode.NumQNZs == 2


@pytest.mark.parametrize(
    "order, c, expected",
    [
        ([0, 1, 2], np.array([1.0, 2.0, 3.0]), [1.0, 2.0, 3.0]),  # read from c as it is
        ([0, 1, 2], np.array([1, 0, 3]), [1.0, 0.0, 3.0]),  # converted, a zero dropped
        ([0, 1, 2], np.array([1.0, 9.0, 2.0, 9.0, 3.0])[::2], [1.0, 2.0, 3.0]),  # strided
        ([2, 0, 1], np.array([1.0, 2.0, 3.0]), [2.0, 3.0, 1.0]),  # columns out of order
        ([1, 1, 0], np.array([1.0, 2.0, 3.0]), [3.0, 3.0, 0.0]),  # a column twice: summed
    ],
)
def test_setmobjective_linear_terms_leave_c_as_given(model_by_mode, order, c, expected):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    given = c.copy()
    xc = MVar.fromlist([x[j].item() for j in order])
    model_by_mode.setMObjective(None, c, 0.0, xc=xc)
    model_by_mode.update()
    assert model_by_mode.getAttr("Obj", model_by_mode.getVars()) == expected
    assert c.tolist() == given.tolist()


def test_getA_of_model_without_constraints(model_by_mode):
    model_by_mode.addMVar(4)
    model_by_mode.update()
    A0 = model_by_mode.getA()
    assert A0.shape == (0, 4) and A0.nnz == 0


def test_getQ_round_trip_and_pending_objective(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    Q = np.array([[1.0, 2.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 3.0]])
    model_by_mode.setMObjective(Q, None, 0.0, x, x)
    model_by_mode.update()
    back = model_by_mode.getQ()
    assert back.format == "coo" and back.shape == (3, 3) and (back.toarray() == Q).all()
    # A newer objective than the last update: the arrays follow the library's count.
    model_by_mode.setMObjective(np.ones((3, 3)), None, 0.0, x, x)
    assert model_by_mode.getQ().nnz in (3, 9)
    model_by_mode.update()
    assert (model_by_mode.getQ().toarray() == np.ones((3, 3))).all()


def test_compact_quadratic_objective_goes_through_setMObjective(model_by_mode):
    x = model_by_mode.addMVar(2)
    model_by_mode.update()
    expr = x @ np.array([[2.0, 0.0], [0.0, 4.0]]) @ x + np.array([1.0, -1.0]) @ x + 5.0
    assert expr._is_compact
    model_by_mode.setObjective(expr)
    model_by_mode.update()
    assert model_by_mode.getQ().toarray().tolist() == [[2.0, 0.0], [0.0, 4.0]]
    assert model_by_mode.getAttr("Obj", model_by_mode.getVars()) == [1.0, -1.0] and model_by_mode.ObjCon == 5.0
    assert expr._is_compact


def test_addmqconstr_terms_and_handle(model_by_mode):
    x = model_by_mode.addMVar(2)
    y = model_by_mode.addMVar(3)
    model_by_mode.update()
    Q = np.full((2, 3), 1.0)
    qc = model_by_mode.addMQConstr(Q, np.array([1.0, 2.0]), TVR.LESS_EQUAL, np.array([4.0]), x, y, x, "q")
    assert qc._qconstrno == -1 and model_by_mode._qconstrs == [qc]
    model_by_mode.update()
    assert model_by_mode.NumQConstrs == 1 and qc.QCRHS == 4.0 and qc.QCName == "q"
    row = model_by_mode.getQCRow(qc)
    assert row.size() == 6 and row.getLinExpr().size() == 2


@pytest.mark.parametrize("kwargs, message", [
    (dict(Q=None, c=np.ones((1, 2))), "'c' argument must be a 1-D array"),
    (dict(Q=None, c=np.ones(3)), "Incompatible 'c' argument length"),
    (dict(Q=np.ones((3, 2)), c=None), "Q and x dimensions do not match"),
    (dict(Q=None, c=np.array([np.nan, 1.0])), "Linear coefficients include NaN values"),
    (dict(Q=np.array([[np.nan, 0.0], [0.0, 1.0]]), c=None), "Quadratic coefficients include NaN values"),
])
def test_addmqconstr_refusals_add_nothing(model_by_mode, kwargs, message):
    x = model_by_mode.addMVar(2)
    model_by_mode.update()
    with pytest.raises(TavrinError, match=message):
        model_by_mode.addMQConstr(sense="<", rhs=1.0, xQ_L=x, xQ_R=x, xc=x, **kwargs)
    model_by_mode.update()
    assert model_by_mode.NumQConstrs == 0 and model_by_mode._qconstrs == []


def test_compact_quadratic_comparison_is_one_constraint(model_by_mode):
    from tavrinpy._zandor import MQConstr

    x = model_by_mode.addMVar(2)
    model_by_mode.update()
    h = model_by_mode.addConstr(x @ np.eye(2) @ x + np.array([1.0, 0.0]) @ x + 1.0 <= 5.0, name="q")
    assert type(h) is MQConstr and h.shape == ()
    model_by_mode.update()
    assert model_by_mode.NumQConstrs == 1 and h.QCRHS.item() == 4.0 and h.QCName.item() == "q"
    row = model_by_mode.getQCRow(h.item())
    assert row.size() == 2 and row.getLinExpr().size() == 1


def test_full_quadratic_comparison_one_constraint_per_element(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    h = model_by_mode.addConstr(x * x + 2.0 * x >= np.array([1.0, 2.0, 3.0]), name="s")
    assert h.shape == (3,)
    model_by_mode.update()
    assert model_by_mode.NumQConstrs == 3 and len(model_by_mode._qconstrs) == 3
    assert h.QCName.tolist() == ["s[0]", "s[1]", "s[2]"] and h.QCRHS.tolist() == [1.0, 2.0, 3.0]
    assert h.QCSense.tolist() == [">"] * 3
    named = model_by_mode.addConstr(x * x <= 1.0, name=np.array(["a", "b", "c"]))
    model_by_mode.update()
    assert named.QCName.tolist() == ["a", "b", "c"]
    empty = model_by_mode.addConstr(x[:0] * x[:0] <= 1.0)
    assert empty.shape == (0,)


def test_getQCMatrices_round_trip(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    Q = sp.coo_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 0.0, 0.0], [0.0, 0.0, 3.0]]))
    qc = model_by_mode.addMQConstr(Q, np.array([4.0, 0.0, 5.0]), "<", 1.0, x, x, x)
    more = model_by_mode.addConstr(x * x <= 1.0)
    with pytest.raises(TavrinError, match="Constraint not in model"):
        model_by_mode.getQCMatrices(more[0])
    model_by_mode.update()
    for handle in (qc, more[0]):
        q, c = model_by_mode.getQCMatrices(handle)
        assert q.format == "coo" and c.format == "csc" and q.shape == (3, 3) and c.shape == (3, 1)
    q, c = model_by_mode.getQCMatrices(qc)
    assert (q.toarray() == Q.toarray()).all() and c.toarray().ravel().tolist() == [4.0, 0.0, 5.0]


def test_compact_expression_with_a_name_array(model_by_mode):
    x = model_by_mode.addMVar(3)
    model_by_mode.update()
    expr = np.eye(3) @ x
    assert expr._is_compact
    c = model_by_mode.addConstr(expr <= 1.0, name=np.array(["a", "b", "d"]))
    model_by_mode.update()
    assert c.shape == (3,) and c.ConstrName.tolist() == ["a", "b", "d"]


def test_nd_edge_cases(model_by_mode):
    x = model_by_mode.addMVar((2, 3))
    model_by_mode.update()
    empty = model_by_mode.addConstr(x[:0] * 1.0 <= 0.0, name="e")
    assert type(empty) is MConstr and empty.shape == (0, 3) and in_step(model_by_mode)
    single = model_by_mode.addConstr(x[0, 0] * 1.0 <= 2.0, name="c")
    grid = model_by_mode.addConstr(x * 1.0 >= 0.0, name="g")
    unnamed = model_by_mode.addConstr(x * 1.0 >= 0.0, name=[])
    model_by_mode.update()
    assert single.shape == () and single.ConstrName.item() == "c" and single.RHS.item() == 2.0
    assert grid.ConstrName.tolist() == [["g[0,0]", "g[0,1]", "g[0,2]"], ["g[1,0]", "g[1,1]", "g[1,2]"]]
    assert unnamed.ConstrName.tolist() == [[""] * 3] * 2
    assert in_step(model_by_mode)


def test_variable_vectors_must_be_one_dimensional(model_by_mode):
    x = model_by_mode.addMVar((3, 1))
    model_by_mode.update()
    with pytest.raises(ValueError, match="one-dimensional"):
        model_by_mode.addMConstr(A, x, "<", B)
    with pytest.raises(ValueError, match="one-dimensional"):
        model_by_mode.setMObjective(None, np.ones(3), 0.0, xc=x)
    model_by_mode.update()
    assert model_by_mode.NumConstrs == 0
