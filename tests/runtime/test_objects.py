"""The runtime's conveniences over the C API: isinstance, calls with keywords, scaling a list of floats."""
import collections.abc
import fractions

import pytest


class Refusing(type):
    def __instancecheck__(cls, instance):
        raise RuntimeError("no answer")


class Unanswerable(metaclass=Refusing):
    pass


@pytest.mark.parametrize("o, cls, expected", [
    (True, int, True),
    (1.5, int, False),
    ([], collections.abc.Iterable, True),
    (3, (str, float, int), True),
    (3, (), False),
])
def test_is_instance_answers_as_isinstance(runtime_probe, o, cls, expected):
    assert isinstance(o, cls) is expected
    assert runtime_probe.is_instance(o, cls) is expected


@pytest.mark.parametrize("cls, error, message", [
    (Unanswerable, RuntimeError, "^no answer$"),
    ("Var", TypeError, "must be a type"),
])
def test_is_instance_passes_the_check_error_on(runtime_probe, cls, error, message):
    with pytest.raises(error, match=message):
        runtime_probe.is_instance(1, cls)


def test_call_kw_passes_positional_and_keyword_arguments(runtime_probe):
    def callee(*args, **kwargs):
        return args, kwargs

    marker = object()
    assert runtime_probe.call_kw(callee, 1, "two", marker) == ((1, "two"), {"key": marker})
    assert runtime_probe.call_kw(callee, 1, "two", None) == ((1, "two"), {})
    with pytest.raises(TypeError, match="unexpected keyword argument 'key'"):
        runtime_probe.call_kw(lambda a, b: None, 1, 2, 3)


class ShrinksItsList:
    """A number whose float conversion empties the list that holds it."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 4.0


def test_scale_floats_scales_every_item_in_place(runtime_probe):
    items = [1.5, -2.0, 3, fractions.Fraction(1, 4), 0.0]
    same = items
    runtime_probe.scale_floats(items, -2.0)
    assert same is items
    assert items == [-3.0, 4.0, -6.0, -0.5, -0.0]
    assert all(type(v) is float for v in items)


@pytest.mark.parametrize("items, error, message, after", [
    ((1.0, 2.0), TypeError, "^expected a list of floats, got 'tuple'$", (1.0, 2.0)),
    ([1.0, "x", 2.0], TypeError, "must be real number, not str", [3.0, "x", 2.0]),
    ([1.0, None], TypeError, "must be real number, not NoneType", [3.0, None]),
])
def test_scale_floats_refuses_what_has_no_float_value(runtime_probe, items, error, message, after):
    with pytest.raises(error, match=message):
        runtime_probe.scale_floats(items, 3.0)
    assert items == after


def test_scale_floats_survives_a_list_changed_by_a_conversion(runtime_probe):
    items = [2.0]
    items.append(ShrinksItsList(items))
    items.append(5.0)
    runtime_probe.scale_floats(items, 2.0)
    assert items == []
