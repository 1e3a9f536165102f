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
def model(request):
    m = new_model(request.param)
    yield m
    m.dispose()


def in_step(m):
    return m.NumConstrs == len(m._constrs)


@pytest.mark.parametrize("form", [np.array, sp.csr_matrix, sp.csc_matrix, sp.coo_matrix])
def test_addmconstr_forms_round_trip_through_getA(model, form):
    x = model.addMVar(3)
    model.update()
    c = model.addMConstr(form(A), x, "<", B)
    assert isinstance(c, MConstr) and c.shape == (3,)
    model.update()
    assert in_step(model)
    assert (model.getA().toarray() == A).all()
    assert list(c.RHS) == list(B) and list(c.Sense) == ["<"] * 3


def test_int64_indices_and_unsorted_rows_are_cleaned(model):
    x = model.addMVar(3)
    model.update()
    M = sp.csr_matrix(A)
    M.indices = M.indices.astype(np.int64)
    M.indptr = M.indptr.astype(np.int64)
    model.addMConstr(M, x, "=", B)
    dup = sp.csr_matrix((np.array([1.0, 2.0]), np.array([1, 1]), np.array([0, 2])), shape=(1, 3))
    model.addMConstr(dup, x[::-1], ">", np.array([0.0]))
    model.update()
    assert (model.getA().toarray() == np.vstack([A, [[0.0, 3.0, 0.0]]])).all()
    assert in_step(model)


@pytest.mark.parametrize("name, expected", [
    ("c", ["c[0]", "c[1]", "c[2]"]),
    (b"c", ["c[0]", "c[1]", "c[2]"]),
    (["a", "b", "d"], ["a", "b", "d"]),
    ("", ["", "", ""]),
    (None, ["", "", ""]),
])
def test_names(model, name, expected):
    x = model.addMVar(3)
    model.update()
    c = model.addMConstr(A, x, TVR.LESS_EQUAL, B, name)
    model.update()
    assert list(c.ConstrName) == expected


@pytest.mark.parametrize("name, error, message", [
    ("a\0b", ValueError, "^embedded null character$"),
    (b"a\0b", ValueError, "^embedded null character$"),
    (b"\xff", UnicodeDecodeError, "utf-8"),  # its names could not be read back
])
def test_name_prefix_refused_before_any_row(model, name, error, message):
    x = model.addMVar(3)
    model.update()
    with pytest.raises(error, match=message):
        model.addMConstr(A, x, "<", B, name)
    model.update()
    assert model.NumConstrs == 0


def test_update_mode_numbering(model):
    x = model.addMVar(3)
    model.update()
    model.addMConstr(A, x, "<", B)
    c = model.addMConstr(A, x, "<", B)
    expected = [3, 4, 5] if model._getupdatemode() == 1 else [-1, -1, -1]
    assert list(c._idxarr()) == expected
    model.update()
    assert list(c._idxarr()) == [3, 4, 5] and in_step(model)


def test_empty_block_and_rows_without_entries(model):
    x = model.addMVar(3)
    model.update()
    c = model.addMConstr(np.zeros((0, 3)), x, np.array([], dtype="S1"), np.array([]))
    assert c.shape == (0,) and repr(c) == "<MConstr (0,)>"
    z = model.addMConstr(sp.csr_matrix((2, 3)), x, "=", np.array([0.0, 0.0]))
    model.update()
    assert z.shape == (2,) and model.NumNZs == 0 and in_step(model)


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
def test_length_errors(model, args, message):
    x = model.addMVar(args[1])
    model.update()
    with pytest.raises(TavrinError, match=message) as e:
        model.addMConstr(args[0], x, args[2], args[3])
    assert e.value.errno == -1 and model._constrs == []


def test_refusals_before_any_row(model):
    x = model.addMVar(3)
    model.update()
    bad = A.copy()
    bad[2, 0] = np.nan
    with pytest.raises(TavrinError, match="Linear coefficients include NaN values"):
        model.addMConstr(bad, x, "<", B)
    with pytest.raises(IndexError):
        model.addMConstr(A, x, "<", B, name=["a", "b"])
    other = Model()
    y = other.addMVar(3)
    other.update()
    with pytest.raises(TavrinError, match="Variable not in model") as e:
        model.addMConstr(A, y, "<", B)
    assert e.value.errno == TVR.ERROR_NOT_IN_MODEL
    model.update()
    assert model.NumConstrs == 0 and model._constrs == []
    other.dispose()


def test_removed_variables_are_refused(model):
    x = model.addMVar(3)
    model.update()
    model.update()
    model.remove(x[1].item())
    model.update()
    with pytest.raises(TavrinError, match="Variable not in model"):
        model.addMConstr(A, x, "<", B)


def test_library_refusal_adds_nothing(lib, model):
    x = model.addMVar(3)
    model.update()
    lib.dll.TVRtestinjectfault(b"TVRaddconstrs", 1, 10003, b"no rows")
    with pytest.raises(TavrinError, match="no rows") as e:
        model.addMConstr(A, x, "<", B)
    lib.dll.TVRtestclearfaults()
    assert e.value.errno == 10003 and model._constrs == []
    model.update()
    assert model.NumConstrs == 0


def test_invalid_sense_adds_nothing(model):
    x = model.addMVar(3)
    model.update()
    with pytest.raises(TavrinError):
        model.addMConstr(A, x, np.array([b"<", b"?", b"="]), B)
    model.update()
    assert model.NumConstrs == 0 and model._constrs == []


def test_matrix_comparison_in_addconstr(model):
    x = model.addMVar((2, 3))
    model.update()
    c = model.addConstr(x @ np.ones(3) + 1.0 <= np.array([5.0, 6.0]), name="r")
    model.update()
    assert c.shape == (2,)
    assert list(c.ConstrName) == ["r[0]", "r[1]"]
    assert list(c.RHS) == [4.0, 5.0]
    assert in_step(model)


def test_nd_name_array_shape_mismatch(model):
    x = model.addMVar((3, 1))
    model.update()
    with pytest.raises(ValueError, match=r"Mismatch between name array shape \(3,\) and constraint shape \(3, 1\)"):
        model.addConstr(x + 0.0 >= 0, name=np.array(["a", "b", "c"]))
    assert model._constrs == []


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


def test_setmobjective_quadratic_and_errors(model):
    x = model.addMVar(2)
    model.update()
    model.setMObjective(np.eye(2), np.array([1.0, 0.0]), 3.0, x, x, x, TVR.MINIMIZE)
    model.update()
    assert model.getQ().toarray().tolist() == [[1.0, 0.0], [0.0, 1.0]]
    assert model.ObjCon == 3.0 and model.NumQNZs == 2
    with pytest.raises(TavrinError, match="'c' argument must be a 1-D array"):
        model.setMObjective(None, np.ones((1, 2)), 0.0)
    with pytest.raises(TavrinError, match="Incompatible 'c' argument length"):
        model.setMObjective(None, np.ones(3), 0.0, xc=x)
    with pytest.raises(TavrinError, match="Q and x dimensions do not match"):
        model.setMObjective(np.ones((2, 3)), None, 0.0, x, x)
    with pytest.raises(TavrinError, match="Linear coefficients include NaN values"):
        model.setMObjective(None, np.array([np.nan, 1.0]), 0.0, xc=x)
    with pytest.raises(TavrinError, match="Quadratic coefficients include NaN values"):
        model.setMObjective(np.array([[np.nan, 0], [0, 1.0]]), None, 0.0, x, x)
    model.update()
    assert model.ObjCon == 3.0 and model.NumQNZs == 2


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
def test_setmobjective_linear_terms_leave_c_as_given(model, order, c, expected):
    x = model.addMVar(3)
    model.update()
    given = c.copy()
    xc = MVar.fromlist([x[j].item() for j in order])
    model.setMObjective(None, c, 0.0, xc=xc)
    model.update()
    assert model.getAttr("Obj", model.getVars()) == expected
    assert c.tolist() == given.tolist()


def test_getA_of_model_without_constraints(model):
    model.addMVar(4)
    model.update()
    A0 = model.getA()
    assert A0.shape == (0, 4) and A0.nnz == 0


def test_getQ_round_trip_and_pending_objective(model):
    x = model.addMVar(3)
    model.update()
    Q = np.array([[1.0, 2.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 3.0]])
    model.setMObjective(Q, None, 0.0, x, x)
    model.update()
    back = model.getQ()
    assert back.format == "coo" and back.shape == (3, 3) and (back.toarray() == Q).all()
    # A newer objective than the last update: the arrays follow the library's count.
    model.setMObjective(np.ones((3, 3)), None, 0.0, x, x)
    assert model.getQ().nnz in (3, 9)
    model.update()
    assert (model.getQ().toarray() == np.ones((3, 3))).all()


def test_compact_quadratic_objective_goes_through_setMObjective(model):
    x = model.addMVar(2)
    model.update()
    expr = x @ np.array([[2.0, 0.0], [0.0, 4.0]]) @ x + np.array([1.0, -1.0]) @ x + 5.0
    assert expr._is_compact
    model.setObjective(expr)
    model.update()
    assert model.getQ().toarray().tolist() == [[2.0, 0.0], [0.0, 4.0]]
    assert model.getAttr("Obj", model.getVars()) == [1.0, -1.0] and model.ObjCon == 5.0
    assert expr._is_compact


def test_addmqconstr_terms_and_handle(model):
    x = model.addMVar(2)
    y = model.addMVar(3)
    model.update()
    Q = np.full((2, 3), 1.0)
    qc = model.addMQConstr(Q, np.array([1.0, 2.0]), TVR.LESS_EQUAL, np.array([4.0]), x, y, x, "q")
    assert qc._qconstrno == -1 and model._qconstrs == [qc]
    model.update()
    assert model.NumQConstrs == 1 and qc.QCRHS == 4.0 and qc.QCName == "q"
    row = model.getQCRow(qc)
    assert row.size() == 6 and row.getLinExpr().size() == 2


@pytest.mark.parametrize("kwargs, message", [
    (dict(Q=None, c=np.ones((1, 2))), "'c' argument must be a 1-D array"),
    (dict(Q=None, c=np.ones(3)), "Incompatible 'c' argument length"),
    (dict(Q=np.ones((3, 2)), c=None), "Q and x dimensions do not match"),
    (dict(Q=None, c=np.array([np.nan, 1.0])), "Linear coefficients include NaN values"),
    (dict(Q=np.array([[np.nan, 0.0], [0.0, 1.0]]), c=None), "Quadratic coefficients include NaN values"),
])
def test_addmqconstr_refusals_add_nothing(model, kwargs, message):
    x = model.addMVar(2)
    model.update()
    with pytest.raises(TavrinError, match=message):
        model.addMQConstr(sense="<", rhs=1.0, xQ_L=x, xQ_R=x, xc=x, **kwargs)
    model.update()
    assert model.NumQConstrs == 0 and model._qconstrs == []


def test_compact_quadratic_comparison_is_one_constraint(model):
    from tavrinpy._zandor import MQConstr

    x = model.addMVar(2)
    model.update()
    h = model.addConstr(x @ np.eye(2) @ x + np.array([1.0, 0.0]) @ x + 1.0 <= 5.0, name="q")
    assert type(h) is MQConstr and h.shape == ()
    model.update()
    assert model.NumQConstrs == 1 and h.QCRHS.item() == 4.0 and h.QCName.item() == "q"
    row = model.getQCRow(h.item())
    assert row.size() == 2 and row.getLinExpr().size() == 1


def test_full_quadratic_comparison_one_constraint_per_element(model):
    x = model.addMVar(3)
    model.update()
    h = model.addConstr(x * x + 2.0 * x >= np.array([1.0, 2.0, 3.0]), name="s")
    assert h.shape == (3,)
    model.update()
    assert model.NumQConstrs == 3 and len(model._qconstrs) == 3
    assert h.QCName.tolist() == ["s[0]", "s[1]", "s[2]"] and h.QCRHS.tolist() == [1.0, 2.0, 3.0]
    assert h.QCSense.tolist() == [">"] * 3
    named = model.addConstr(x * x <= 1.0, name=np.array(["a", "b", "c"]))
    model.update()
    assert named.QCName.tolist() == ["a", "b", "c"]
    empty = model.addConstr(x[:0] * x[:0] <= 1.0)
    assert empty.shape == (0,)


def test_getQCMatrices_round_trip(model):
    x = model.addMVar(3)
    model.update()
    Q = sp.coo_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 0.0, 0.0], [0.0, 0.0, 3.0]]))
    qc = model.addMQConstr(Q, np.array([4.0, 0.0, 5.0]), "<", 1.0, x, x, x)
    more = model.addConstr(x * x <= 1.0)
    with pytest.raises(TavrinError, match="Constraint not in model"):
        model.getQCMatrices(more[0])
    model.update()
    for handle in (qc, more[0]):
        q, c = model.getQCMatrices(handle)
        assert q.format == "coo" and c.format == "csc" and q.shape == (3, 3) and c.shape == (3, 1)
    q, c = model.getQCMatrices(qc)
    assert (q.toarray() == Q.toarray()).all() and c.toarray().ravel().tolist() == [4.0, 0.0, 5.0]


def test_compact_expression_with_a_name_array(model):
    x = model.addMVar(3)
    model.update()
    expr = np.eye(3) @ x
    assert expr._is_compact
    c = model.addConstr(expr <= 1.0, name=np.array(["a", "b", "d"]))
    model.update()
    assert c.shape == (3,) and c.ConstrName.tolist() == ["a", "b", "d"]


def test_nd_edge_cases(model):
    x = model.addMVar((2, 3))
    model.update()
    empty = model.addConstr(x[:0] * 1.0 <= 0.0, name="e")
    assert type(empty) is MConstr and empty.shape == (0, 3) and in_step(model)
    single = model.addConstr(x[0, 0] * 1.0 <= 2.0, name="c")
    grid = model.addConstr(x * 1.0 >= 0.0, name="g")
    unnamed = model.addConstr(x * 1.0 >= 0.0, name=[])
    model.update()
    assert single.shape == () and single.ConstrName.item() == "c" and single.RHS.item() == 2.0
    assert grid.ConstrName.tolist() == [["g[0,0]", "g[0,1]", "g[0,2]"], ["g[1,0]", "g[1,1]", "g[1,2]"]]
    assert unnamed.ConstrName.tolist() == [[""] * 3] * 2
    assert in_step(model)


def test_variable_vectors_must_be_one_dimensional(model):
    x = model.addMVar((3, 1))
    model.update()
    with pytest.raises(ValueError, match="one-dimensional"):
        model.addMConstr(A, x, "<", B)
    with pytest.raises(ValueError, match="one-dimensional"):
        model.setMObjective(None, np.ones(3), 0.0, xc=x)
    model.update()
    assert model.NumConstrs == 0
