"""Keys read from a constraint generator's frame after each item."""
import dis

import pytest

from tavrinpy._pellam import _genexpr_key, _instruction_argvals


def keyed(gen):
    """What a caller sees: each item with the key read right after it."""
    key = _genexpr_key(gen)
    return [(item, key()) for item in gen]


def test_one_loop_variable_gives_plain_keys():
    assert [k for _, k in keyed(i * 2 for i in range(3))] == [0, 1, 2]


def test_two_clauses_give_pairs_in_loop_order():
    assert [k for _, k in keyed(i + j for i in "xy" for j in "ab")] == [("x", "a"), ("x", "b"), ("y", "a"), ("y", "b")]


def test_keys_in_loop_order_whatever_the_expression_reads_first():
    items = keyed(j + i for i in range(2) for j in (10, 20))
    assert [k for _, k in items] == [(0, 10), (0, 20), (1, 10), (1, 20)]


def test_unpacking_clause_gives_pairs():
    assert [k for _, k in keyed(i * j for i, j in [(1, 2), (3, 4)])] == [(1, 2), (3, 4)]


def test_cell_variable_placed_by_first_use():
    gen = ((lambda: j)() + i for i in range(2) for j in range(3))
    assert gen.gi_code.co_cellvars == ("j",)
    assert [k for _, k in keyed(gen)] == [(i, j) for i in range(2) for j in range(3)]


def two_loops(it, unused):
    for i in it:
        yield i
    for j in it:
        yield j


def test_unbound_names_are_left_out_and_a_single_value_is_not_wrapped():
    gen = two_loops(range(2), None)
    key = _genexpr_key(gen)
    assert key() == ()
    assert [(item, key()) for item in gen] == [(0, 0), (1, 1), (0, (1, 0)), (1, (1, 1))]


def test_names_no_instruction_uses_are_left_out():
    gen = two_loops(range(1), None)
    assert "unused" in gen.gi_code.co_varnames
    key = _genexpr_key(gen)
    next(gen)
    next(gen)
    assert key() == (0, 0)


def test_one_name_unbound_and_no_name():
    gen = (i for i in range(2))
    key = _genexpr_key(gen)
    with pytest.raises(KeyError):
        key()
    key = _genexpr_key(1 for _ in ())
    with pytest.raises(KeyError):
        key()
    gen = iter_without_names()
    with pytest.raises(IndexError):
        _genexpr_key(gen)()


def iter_without_names():
    yield 1


def test_finished_generator_has_no_frame():
    gen = (i for i in range(1))
    list(gen)
    with pytest.raises(AttributeError):
        _genexpr_key(gen)


def test_key_function_takes_no_arguments():
    key = _genexpr_key(i for i in range(1))
    assert key.__name__ == "key" and key.__qualname__ == "_genexpr_key.<locals>.key"


def test_instruction_argvals():
    gen = ((lambda: j)() + i for i in range(2) for j in range(2))
    code = gen.gi_code
    expected = []
    for ins in dis.get_instructions(code):
        if ins.opname == "MAKE_CELL":
            continue
        if isinstance(ins.argval, tuple):
            expected.extend(ins.argval)
        elif isinstance(ins.argval, str):
            expected.append(ins.argval)
    assert any(ins.opname == "MAKE_CELL" for ins in dis.get_instructions(code))
    assert list(_instruction_argvals(code)) == expected
    assert expected[:3] == [".0", "i", "range"]


def test_instruction_argvals_splits_tuple_constants():
    code = compile("f(('a', 'b'), 1, 'c')", "<test>", "eval")
    assert list(_instruction_argvals(code)) == ["f", "a", "b", "c"]
