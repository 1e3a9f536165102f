"""MLinExpr: its two forms, construction, all-zero expressions, the compact parts and the conversion
to the full form, the factories, text form and the single element."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MVar
from tavrinpy._core import LinExpr, Var

from ..helpers import run_python
from ..mlinexpr_eval import evaluate, variables


@pytest.fixture
def full_only(monkeypatch):
    monkeypatch.setattr(MLinExpr, "_keep_compact", 0)


def test_constructor_forms():
    arr = np.array([LinExpr(), LinExpr()], dtype=object)
    full = MLinExpr(arr)
    assert not full._is_compact and full._learr is arr and full._const is None and full._matmulparts is None
    compact = MLinExpr(matmulparts=[], b=np.zeros(()))
    assert compact._is_compact and compact.shape == () and compact.size == 1 and compact.ndim == 0
    with pytest.raises(AssertionError):
        MLinExpr(arr, [], None)
    x = variables((2,))
    with pytest.raises(AssertionError):
        MLinExpr(matmulparts=[(sp.csr_matrix(np.eye(2)), x)], b=np.zeros((0,)))
    with pytest.raises(AssertionError):
        MLinExpr(matmulparts=[(np.eye(2), x)], b=np.zeros(2))
    with pytest.raises(AttributeError):
        full._leading_adim


@pytest.mark.parametrize("shape, allowed", [
    ((), True), ((1,), True), ((7,), True), ((1, 7), True), ((7, 1), True), ((1, 1), True), ((0, 0), True),
    ((2, 2), False), ((1, 1, 1), False), ((2, 1, 3), False)])
def test_allows_compact(shape, allowed):
    assert MLinExpr._allows_compact(shape) is allowed


def test_zeros_and_zeros_full(full_only):
    assert not MLinExpr.zeros(3)._is_compact


@pytest.mark.parametrize("shape, compact, size", [(3, True, 3), ((), True, 1), (0, True, 0), ((2, 3), False, 6),
                                                  ((1, 1, 5), False, 5)])
def test_zeros(shape, compact, size):
    z = MLinExpr.zeros(shape)
    assert z._is_compact is compact and z.size == size
    if compact:
        assert z._matmulparts == [] and not z._const.any()
    else:
        elements = list(z._learr.flat)
        assert len({id(e) for e in elements}) == size and all(e.size() == 0 for e in elements)


def test_zeros_full_shapes():
    assert MLinExpr._zeros_full(())._learr.item().size() == 0
    assert MLinExpr._zeros_full((0, 4)).shape == (0, 4)


def test_compact_affine_expr_cases():
    z = MLinExpr._from_compact_affine_expr()
    assert z._matmulparts == [] and z._const == np.array(0.0)
    x = variables((4,))
    with pytest.raises(ValueError, match="^Matmul expression has no variables$"):
        MLinExpr._from_compact_affine_expr(A=np.ones(4))
    with pytest.raises(ValueError, match="^Matmul expression has too many variables$"):
        MLinExpr._from_compact_affine_expr(x, np.ones(4), x)
    right = MLinExpr._from_compact_affine_expr(A=np.arange(4.0), x_right=x)
    left = MLinExpr._from_compact_affine_expr(x_left=x, A=np.arange(4.0))
    assert right.shape == left.shape == () and right._matmulparts[0][0].shape == left._matmulparts[0][0].shape == (1, 4)
    row = variables((1, 4))
    diag = MLinExpr._from_compact_affine_expr(A=np.array([[3.0]]), x_right=row)
    assert diag.shape == (1, 4) and (diag._matmulparts[0][0].toarray() == 3 * np.eye(4)).all()
    with pytest.raises(ValueError, match=r"^Right variable's shape \(2, 3\) is not compact$"):
        MLinExpr._from_compact_affine_expr(A=np.ones((1, 2)), x_right=variables((2, 3)))
    with_b = MLinExpr._from_compact_affine_expr(A=np.ones((3, 4)), x_right=x, b=5)
    assert (with_b._const == 5.0).all()
    with pytest.raises(ValueError, match=r"^Compact state cannot have shape \(3, 3\)$"):
        MLinExpr._from_compact_affine_expr(A=np.ones((3, 4)), x_right=x, b=np.ones((3, 1)))
    # Constants that would need more rows than the product has are refused, not broadcast.
    with pytest.raises(ValueError, match="Constants cannot widen a compact product"):
        MLinExpr._from_compact_affine_expr(A=np.ones(4), x_right=x, b=np.ones(3))


def test_parts_merge_extract_and_to_full():
    x, y = variables((2,)), variables((3,), start=2)
    e = MLinExpr.zeros(4)
    e._add_matmul_part(np.ones((4, 2), dtype=np.float32), x)
    csr = sp.csr_matrix(np.arange(12.0).reshape(4, 3))
    e._add_matmul_part(csr, y)
    assert e._matmulparts[1][0] is csr and e._matmulparts[0][0].dtype == np.float64
    e._concat_matmulparts()
    A, v, b = e._extract_Axb()
    assert A.shape == (4, 5) and [var._colno for var in v._vararr] == [0, 1, 2, 3, 4] and b is e._const
    values = np.arange(1.0, 6.0)
    assert np.allclose(evaluate(e, values), A.toarray() @ values)
    assert e._is_compact and len(e._matmulparts) == 1
    assert MLinExpr.zeros(2)._extract_Axb()[:2] == (None, None)


def test_to_full_keeps_stored_entries():
    x = variables((2,))
    A = sp.csr_matrix((np.array([0.0, 1.0, 2.0]), np.array([0, 1, 1]), np.array([0, 3, 3])), shape=(2, 2))
    e = MLinExpr(matmulparts=[(A, x)], b=np.array([1.0, 2.0]))
    full = e._to_full()
    first = full._learr[0]
    assert [first.getCoeff(k) for k in range(3)] == [0.0, 1.0, 2.0] and first.getConstant() == 1.0
    assert full._learr[1].size() == 0 and e._is_compact
    e._convert_to_full()
    assert not e._is_compact and e._convert_to_full() is None


def test_to_full_refuses_corrupt_parts():
    x = variables((2,))
    A = sp.csr_matrix(np.eye(2))
    A.indices[1] = 7
    e = MLinExpr(matmulparts=[(A, x)], b=np.zeros(2))
    with pytest.raises(IndexError):
        e._to_full()


DENSE = np.array([[1.0, 0.0, 2.0], [0.0, 3.0, -1.0]])


@pytest.mark.parametrize("kind", [np.asarray, sp.csr_matrix, sp.csc_matrix, sp.coo_matrix])
@pytest.mark.parametrize("keep", [1, 0])
def test_matmul_factories_match_numpy(monkeypatch, kind, keep):
    monkeypatch.setattr(MLinExpr, "_keep_compact", keep)
    values = np.array([0.5, -2.0, 3.0, 1.5, 4.0, -1.0])
    x3 = variables((3,))
    right = MLinExpr._from_matmul_right(kind(DENSE), x3)
    assert right._is_compact is bool(keep) and right.shape == (2,)
    assert np.allclose(evaluate(right, values), DENSE @ values[:3])
    x2 = variables((2,))
    left = MLinExpr._from_matmul_left(x2, kind(DENSE))
    assert left.shape == (3,) and np.allclose(evaluate(left, values), values[:2] @ DENSE)
    grid = variables((3, 2))
    product = MLinExpr._from_matmul_right(kind(DENSE), grid)
    assert not product._is_compact and product.shape == (2, 2)
    assert np.allclose(evaluate(product, values), DENSE @ values.reshape(3, 2))


def test_dense_kernel_keeps_zero_terms_and_sparse_left_sorts():
    x = variables((3,))
    full = MLinExpr._from_matmul_right_ndarray(DENSE, x)
    assert [full._learr[0].size(), full._learr[1].size()] == [3, 3]
    unsorted = sp.csr_matrix((np.array([2.0, 1.0]), np.array([2, 0]), np.array([0, 2])), shape=(1, 3))
    rows = MLinExpr._from_matmul_right_spmatrix(unsorted, x)
    assert [rows._learr.item().getVar(k)._colno for k in range(2)] == [2, 0]
    col = sp.csc_matrix((np.array([2.0, 1.0]), np.array([2, 0]), np.array([0, 2])), shape=(3, 1))
    cols = MLinExpr._from_matmul_left_spmatrix(x, col)
    assert [cols._learr.item().getVar(k)._colno for k in range(2)] == [0, 2]
    assert list(col.indices) == [2, 0]


@pytest.mark.parametrize("call, message", [
    (lambda x: MLinExpr._from_matmul_right([[1.0]], x), r"^Cannot construct MLinExpr from \[\[1\.0\]\]$"),
    (lambda x: MLinExpr._from_matmul_right(np.ones(3), Var(None, 0)), "^Cannot construct MLinExpr from "),
    (lambda x: MLinExpr._from_matmul_right(np.ones((2, 2, 3)), x), r"^Left operand has too many dimensions \(3\)$"),
    (lambda x: MLinExpr._from_matmul_left(x, np.ones((3, 2, 2))), r"^Right operand has too many dimensions \(3\)$"),
    (lambda x: MLinExpr._from_matmul_right(np.ones((3, 4)), x), "^Mismatching inner dimensions 4 vs. 3$"),
])
def test_matmul_factory_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call(variables((3,)))


@pytest.mark.parametrize("call, message", [
    (lambda x: MLinExpr._from_matmul_right_ndarray(np.ones((2, 4)), x), "^Mismatching inner dimensions 4 vs. 3$"),
    (lambda x: MLinExpr._from_matmul_left_ndarray(x, np.ones((4, 2))), "^Mismatching inner dimensions 3 vs. 4$"),
])
def test_dense_kernels_called_directly_refuse_mismatching_extents(call, message):
    with pytest.raises(ValueError, match=message):
        call(variables((3,)))


@pytest.mark.parametrize("kind", [np.asarray, sp.csr_matrix])
def test_matmul_factories_refuse_complex_coefficients(kind):
    with pytest.raises(TypeError, match="^Cannot construct MLinExpr from complex coefficients of type complex128$"):
        MLinExpr._from_matmul_right(kind(np.ones((2, 3)) * 1j), variables((3,)))


@pytest.mark.parametrize("A", [np.array([[1, 2, 3]]), np.array([[True, False, True]])])
def test_matmul_factories_take_integer_and_boolean_matrices(A, monkeypatch):
    values = np.array([1.0, 2.0, 4.0])
    for keep in (1, 0):
        monkeypatch.setattr(MLinExpr, "_keep_compact", keep)
        assert np.allclose(evaluate(MLinExpr._from_matmul_right(A, variables((3,))), values), A @ values)


def test_matmul_factory_empty_results():
    assert MLinExpr._from_matmul_right(np.ones((0, 4)), variables((4,))).shape == (0,)
    assert MLinExpr._from_matmul_left(variables((2, 0)), np.ones((0, 3))).shape == (2, 3)
    empty_inner = MLinExpr._from_matmul_right(np.ones((2, 0)), variables((0, 3)))
    assert empty_inner.shape == (2, 3) and all(e.size() == 0 for e in empty_inner._learr.flat)


@pytest.mark.parametrize("shape, compact", [((5,), True), ((1, 4), True), ((4, 1), True), ((1, 1), True),
                                            ((), True), ((2, 3), False)])
def test_from_mvar(shape, compact):
    x = variables(shape)
    e = MLinExpr._from_mvar(x)
    assert e._is_compact is compact and e.shape == shape and x.shape == shape
    values = np.arange(1.0, 7.0)
    assert np.allclose(evaluate(e, values), values[:x.size].reshape(shape))
    forced = MLinExpr._from_mvar(x, True)
    assert not forced._is_compact and np.allclose(evaluate(forced, values), values[:x.size].reshape(shape))


def test_scalar_conversions():
    v = Var(None, 0)
    le = LinExpr([2.0], [v])
    assert MLinExpr._from_var(v).item().getCoeff(0) == 1.0
    converted = MLinExpr._from_linexpr(le)
    le.addConstant(5.0)
    assert converted.item().getConstant() == 0.0
    for call, arg in ((MLinExpr._from_var, le), (MLinExpr._from_linexpr, v)):
        with pytest.raises(Exception, match="^Wrong type$") as info:
            call(arg)
        assert type(info.value) is Exception
    grid = MLinExpr._from_linexprs([[le, v], [MLinExpr._from_linexpr(le), le]])
    assert grid.shape == (2, 2) and grid._learr[0, 0] is not le and grid._learr[1, 0].getConstant() == 5.0
    with pytest.raises(ValueError):
        MLinExpr._from_linexprs([])


def test_text_form_and_item():
    x = variables((3,))
    assert repr(MLinExpr.zeros(3)).startswith("<MLinExpr (3,) >\n")
    e = MLinExpr._from_mvar(x)
    assert repr(e).startswith("<MLinExpr (3,)  >\n")
    e += MLinExpr._from_mvar(x)
    assert repr(e).startswith("<MLinExpr (3,)   >\n") and repr(e).startswith("<MLinExpr (3,)  >\n")
    assert e._is_compact
    full = MLinExpr._zeros_full((2, 3))
    assert repr(full).splitlines()[0] == "<MLinExpr (2, 3)>" and repr(full).endswith("]])")
    one = MLinExpr._from_mvar(variables((1,)))
    first, second = one.item(), one.item()
    assert first is not second and first.getCoeff(0) == 1.0
    first.addConstant(3.0)
    assert one.item().getConstant() == 0.0
    with pytest.raises(ValueError):
        e.item()


def test_invariant_failures_carry_no_message():
    with pytest.raises(AssertionError) as info:
        MLinExpr._from_mvar_compact(variables((2, 3)))
    assert info.value.args == ()
    e = MLinExpr.zeros(2)
    e._learr = np.array([LinExpr(), LinExpr()], dtype=object)
    with pytest.raises(AssertionError):
        e._is_compact


def test_malformed_parts_are_refused_without_assertions():
    code = """
        import numpy as np, scipy.sparse as sp
        from tavrinpy import MLinExpr, MVar
        from tavrinpy._core import Var
        x = MVar(np.array([Var(None, 0), Var(None, 1)], dtype=object))
        short = sp.csr_matrix(np.ones((1, 2)))
        cases = [MLinExpr(matmulparts=[(np.eye(2), x)], b=np.zeros(2)),
                 MLinExpr(matmulparts=[(short, x)], b=np.zeros(3)),
                 MLinExpr(matmulparts=[(sp.csr_matrix(np.ones((2, 3))), x)], b=np.zeros(2))]
        for e in cases:
            try:
                e._to_full()
            except (TypeError, ValueError, IndexError, AttributeError) as error:
                print(type(error).__name__)
    """
    returncode, out, err = run_python(code, "-O")
    assert returncode == 0, err
    assert len(out.split()) == 3


def test_parts_appended_to_a_full_expression_fail_as_on_none():
    code = """
        import numpy as np, scipy.sparse as sp
        from tavrinpy import MLinExpr, MVar
        from tavrinpy._core import Var
        x = MVar(np.array([Var(None, 0), Var(None, 1)], dtype=object))
        e = MLinExpr._from_mvar(x, True)
        try:
            e._add_matmul_part(sp.csr_matrix(np.eye(2)), x)
        except AttributeError as error:
            print(error, e._matmulparts)
    """
    for options in ((), ("-O",)):
        returncode, out, err = run_python(code, *options)
        assert returncode == 0, err
        assert out.split("'")[1] == "NoneType" and out.split()[-1] == "None"


def test_refusals_keep_the_first_error_as_context():
    class NoShape:
        @property
        def shape(self):
            raise KeyError("no shape here")

        def __format__(self, spec):
            return "NoShape()"

    with pytest.raises(ValueError, match=r"^Cannot construct MLinExpr from NoShape\(\)$") as info:
        MLinExpr._from_matmul_right(NoShape(), variables((3,)))
    assert isinstance(info.value.__context__, KeyError)
    e = MLinExpr.zeros(2)
    with pytest.raises(ValueError, match="^Cannot assign <class 'dict'> to MLinExpr$") as info:
        e[0] = {}
    assert info.value.__context__ is not None
