"""Native functions behave like Python functions: binding, defaults, metadata, error texts."""
import inspect
import pydoc

import pytest


# Pure-Python twins of the probe's functions that use the interpreter's wording.
def interpreter(a, b, c=3):
    pass


def interpreter_exact(a, b, c, d):
    pass


def keyword_only(a, *, key=7, other):
    pass


TWINS = {"interpreter": interpreter, "interpreter_exact": interpreter_exact, "keyword_only": keyword_only}


@pytest.mark.parametrize(
    "name, args, kwargs",
    [
        ("interpreter", (1,), {}),
        ("interpreter", (), {}),
        ("interpreter", (1, 2, 3, 4), {}),
        ("interpreter_exact", (), {}),
        ("interpreter_exact", (1, 2), {}),
        ("interpreter_exact", (1, 2, 3), {}),
        ("interpreter_exact", (1, 2, 3, 4, 5), {}),
        ("interpreter_exact", (1,), {"x": 1}),
        ("interpreter", (1, 2), {"a": 1}),
        ("interpreter", (1,), {"c": 1}),
        ("keyword_only", (1,), {}),
        ("keyword_only", (1, 2), {"other": 1}),
        ("keyword_only", (), {"other": 1}),
    ],
)
def test_interpreter_wording_matches_python_functions(runtime_probe, name, args, kwargs):
    with pytest.raises(TypeError) as expected:
        TWINS[name](*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(runtime_probe, name)(*args, **kwargs)
    assert str(got.value) == str(expected.value)


@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("fixed", (1,), {}, "fixed() takes at least 2 positional arguments (1 given)"),
        ("fixed", (1, 2, 3, 4), {}, "fixed() takes at most 3 positional arguments (4 given)"),
        ("fixed_exact", (1,), {}, "fixed_exact() takes exactly 2 positional arguments (1 given)"),
        ("fixed_exact", (1, 2, 3), {}, "fixed_exact() takes exactly 2 positional arguments (3 given)"),
        ("fixed", (), {"b": 1}, "fixed() takes at least 2 positional arguments (0 given)"),
        ("fixed", (1, 2), {"d": 3}, "fixed() got an unexpected keyword argument 'd'"),
        ("fixed", (1, 2), {"a": 3}, "fixed() got multiple values for keyword argument 'a'"),
    ],
)
def test_fixed_wording(runtime_probe, name, args, kwargs, message):
    with pytest.raises(TypeError) as got:
        getattr(runtime_probe, name)(*args, **kwargs)
    assert str(got.value) == message


@pytest.mark.parametrize(
    "name, args, kwargs, bound",
    [
        ("fixed", (1, 2), {}, (1, 2, 3)),
        ("fixed", (1,), {"c": 5, "b": 4}, (1, 4, 5)),
        ("keyword_only", (1,), {"other": 2}, (1, 7, 2)),
        ("keyword_only", (), {"other": 2, "key": 1, "a": 0}, (0, 1, 2)),
        ("variadic", (1, 2, 3), {"x": 4}, (1, (2, 3), {"x": 4})),
        ("variadic", (), {"a": 1}, (1, (), {})),
    ],
)
def test_arguments_bind_to_parameters(runtime_probe, name, args, kwargs, bound):
    assert getattr(runtime_probe, name)(*args, **kwargs) == bound


def test_defaults_are_live(runtime_probe):
    f = runtime_probe.fixed
    assert f.__defaults__ == (3,)
    f.__defaults__ = (4,)
    try:
        assert f(1, 2) == (1, 2, 4)
        assert str(inspect.signature(f)) == "(a, b, c=4)"
    finally:
        f.__defaults__ = (3,)
    assert runtime_probe.keyword_only.__kwdefaults__ == {"key": 7}
    with pytest.raises(TypeError):
        f.__defaults__ = [3]


@pytest.mark.parametrize(
    "name, signature",
    [
        ("fixed", "(a, b, c=3)"),
        ("keyword_only", "(a, *, key=7, other)"),
        ("variadic", "(a, *args, **kwargs)"),
        ("debug_enabled", "()"),
    ],
)
def test_signature(runtime_probe, name, signature):
    assert str(inspect.signature(getattr(runtime_probe, name))) == signature


def test_metadata_and_help(runtime_probe):
    f = runtime_probe.variadic
    assert (f.__name__, f.__qualname__, f.__module__) == ("variadic", "variadic", "_runtime_probe")
    assert f.__globals__ is vars(runtime_probe)
    assert f.__doc__ == "Takes anything."
    text = pydoc.render_doc(f, renderer=pydoc.plaintext)
    assert "variadic(a, *args, **kwargs)" in text and "Takes anything." in text


def test_binds_as_method_inside_a_class(runtime_probe):
    cls = type("C", (), {"m": runtime_probe.fixed_exact})
    obj = cls()
    assert obj.m(5) == (obj, 5)
    assert cls.m is runtime_probe.fixed_exact
    with pytest.raises(TypeError, match=r"fixed_exact\(\) takes exactly 2 positional arguments \(3 given\)"):
        obj.m(5, 6)
