"""The nonlinear function builders of `tavrinpy._helpers` and the module `nlfunc` that offers them."""
import inspect

import pytest

import tavrinpy._helpers as helpers
from tavrinpy import nlfunc
from tavrinpy._core import LinExpr, NLExpr, QuadExpr, _ExprTree
from tavrinpy._tvr import TVR

ONE_ARGUMENT = [
    ("sqrt", TVR.OPCODE_SQRT, "Return an expression representing the square root of the argument."),
    ("sin", TVR.OPCODE_SIN, "Return an expression representing the sine of the argument."),
    ("cos", TVR.OPCODE_COS, "Return an expression representing the cosine of the argument."),
    ("tan", TVR.OPCODE_TAN, "Return an expression representing the tangent function of the\n      argument."),
    ("exp", TVR.OPCODE_EXP, "Return an expression representing e raised to the power of the\n      argument."),
    ("log", TVR.OPCODE_LOG, "Return an expression representing the natural logorithm of the\n      argument."),
    ("log2", TVR.OPCODE_LOG2, "Return an expression representing the base 2 logorithm of the\n      argument."),
    ("log10", TVR.OPCODE_LOG10, "Return an expression representing the base 10 logorithm of the\n      argument."),
    ("logistic", TVR.OPCODE_LOGISTIC,
     "Return an expression representing the logistic function of the\n      argument."),
    ("tanh", TVR.OPCODE_TANH,
     "Return an expression representing the hyperbolic tangent function\n      of the argument."),
    ("square", TVR.OPCODE_SQUARE, "Return an expression representing the square of the argument."),
]

SIGNPOW_DOC = """
    ROUTINE:
      signpow(base, exponent)

    PURPOSE:
      Return an expression representing the signed power function of the
      arguments. The signed power function is defined as

        signpow(x, a) = sign(x) * abs(x) ** a

    ARGUMENTS:
      base: A tavrinpy modeling object or numeric value.
      exponent: A scalar numeric value >= 1

    RETURN VALUE:
      If ``base`` is a term-based modeling object or numeric value, returns
      an NLExpr. If ``base`` is a matrix-friendly modeling object, returns
      an MNLExpr.

    EXAMPLE:
      x = model.addVar()
      nlexpr = nlfunc.signpow(x, 2.0)
    """


def builder_doc(name, purpose):
    return (f"\n    ROUTINE:\n      {name}(expr)\n\n    PURPOSE:\n      {purpose}\n\n"
            "    ARGUMENTS:\n      expr: A tavrinpy modeling object or numeric value.\n\n"
            "    RETURN VALUE:\n      If the argument is a term-based modeling object or numeric value,\n"
            "      returns an NLExpr. If the argument is a matrix-friendly modeling\n"
            "      object, returns an MNLExpr.\n\n"
            f"    EXAMPLE:\n      x = model.addVar()\n      nlexpr = nlfunc.{name}(x)\n    ")


def operands(xs):
    """One of each argument kind a scalar builder takes."""
    return [xs[0], LinExpr(2.0, xs[1]) + 1.0, QuadExpr() + xs[0] * xs[1], NLExpr(_ExprTree._from_var(xs[2])), 2.5]


@pytest.mark.parametrize("name, opcode, purpose", ONE_ARGUMENT)
def test_one_argument_builder_adds_its_node(name, opcode, purpose, xs):
    builder = getattr(helpers, name)
    for arg in operands(xs):
        result = builder(arg)
        assert type(result) is NLExpr
        assert result._root.opcode == opcode
        (child,) = result._root.children
        assert child._to_array_repr() == NLExpr._coerce_to_exprtree(arg)._to_array_repr()


def test_an_expression_argument_becomes_the_child_itself(xs):
    e = NLExpr(_ExprTree._from_var(xs[0]))
    assert helpers.exp(e)._root.children[0] is e._root


@pytest.mark.parametrize("name, opcode, purpose", ONE_ARGUMENT)
def test_one_argument_builder_outline(name, opcode, purpose):
    builder = getattr(helpers, name)
    assert builder.__doc__ == builder_doc(name, purpose)
    assert (builder.__module__, builder.__qualname__) == ("tavrinpy._helpers", name)
    assert list(inspect.signature(builder).parameters) == ["expr"]
    assert getattr(nlfunc, name) is builder


def test_signpow_takes_base_then_exponent(xs):
    result = helpers.signpow(xs[0], 2.0)
    assert result._root.opcode == TVR.OPCODE_SIGNPOW
    base, exponent = result._root.children
    assert base.opcode == TVR.OPCODE_VARIABLE and base.children[0] is xs[0]
    assert exponent.opcode == TVR.OPCODE_CONSTANT and exponent.children == (2.0,)
    assert helpers.signpow(xs[0], 0.5)._root.children[1].children == (0.5,)  # the domain is not checked


def test_signpow_outline():
    assert helpers.signpow.__doc__ == SIGNPOW_DOC
    assert list(inspect.signature(helpers.signpow).parameters) == ["base", "exponent"]
    assert nlfunc.signpow is helpers.signpow


def test_apply_nlfunc_calls_the_given_constructor(xs):
    seen = []

    def constructor(tree):
        seen.append(tree)
        return _ExprTree._from_uminus(tree)

    result = helpers._apply_nlfunc(xs[0], constructor)
    assert result._root.opcode == TVR.OPCODE_UMINUS and result._root.children[0] is seen[0]
    assert helpers._apply_nlfunc.__doc__ is None
    assert list(inspect.signature(helpers._apply_nlfunc).parameters) == ["arg", "nl_func"]


def test_builders_look_apply_nlfunc_up_at_each_call(xs, monkeypatch):
    monkeypatch.setattr(helpers, "_apply_nlfunc", lambda arg, nl_func: ("replaced", nl_func))
    assert helpers.sqrt(xs[0]) == ("replaced", _ExprTree._from_sqrt)


@pytest.mark.parametrize("call", [
    lambda: helpers.sqrt(),
    lambda: helpers.signpow(1.0),
    lambda: helpers.sin(x=1.0),
])
def test_wrong_arguments(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("call, refused", [
    (lambda: helpers.sqrt("abc"), "abc"),
    (lambda: helpers.signpow(1.0, "abc"), "abc"),
    (lambda: helpers._apply_nlfunc(object, _ExprTree._from_sin), object),
])
def test_an_unconvertible_argument_passes_the_conversion_error(call, refused):
    with pytest.raises(Exception) as direct:
        NLExpr._coerce_to_exprtree(refused)
    with pytest.raises(type(direct.value)) as info:
        call()
    assert str(info.value) == str(direct.value) == "Cannot convert an object of type '%s' to a nonlinear expression" % (
        type(refused).__name__)


def test_unusable_base_is_reported_before_the_exponent():
    with pytest.raises(Exception) as base_only:
        helpers.signpow(object(), 2.0)
    with pytest.raises(Exception) as both:
        helpers.signpow(object(), object())
    assert (type(both.value), str(both.value)) == (type(base_only.value), str(base_only.value))


def test_nlfunc_module_offers_the_twelve_builders():
    from tavrinpy.nlfunc import sin
    assert sin is helpers.sin
    assert set(nlfunc.__all__) == {name for name, _, _ in ONE_ARGUMENT} | {"signpow"}


def test_a_number_gives_an_expression_of_its_value():
    result = helpers.exp(2.0)
    assert type(result) is NLExpr
    assert result._root.opcode == TVR.OPCODE_EXP and result._root.children[0].children == (2.0,)
