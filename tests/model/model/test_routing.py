"""Attribute syntax on a model, `dir()`, and the handle lists built on first need."""
import pytest

import tavrinpy._model as model_module
from tavrinpy._core import Env
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model


def test_reads_and_writes_reach_solver_attributes(model, solver):
    assert model.NumVars == 0
    model.ModelName = "renamed"
    model.update()
    assert model.modelname == "renamed"
    solver.record()
    assert model.Params is model.params
    assert solver.calls() == []


def test_underscore_names_are_ordinary_attributes(model, solver):
    solver.record()
    model._mine = 5
    assert model._mine == 5 and vars(model)["_mine"] == 5
    assert solver.calls() == []


@pytest.mark.parametrize("action", [lambda m: m._never_assigned, lambda m: m.misspelled(),
                                    lambda m: setattr(m, "NoSuchAttr", 1)])
def test_unknown_names_raise_the_catalogue_error(model, action):
    with pytest.raises(AttributeError) as info:
        action(model)
    assert str(info.value).startswith("'tavrinpy.Model' object has no attribute '")


def test_empty_name_cannot_be_assigned(model):
    with pytest.raises(IndexError):
        setattr(model, "", 1)


def test_dir_lists_methods_fields_and_solver_attributes(model):
    names = dir(model)
    assert names == sorted(set(names))
    assert {"getVars", "dispose", "_cmodel", "Params", "params", "ModelName", "NumVars"} <= set(names)


class RecordingGC:
    def __init__(self, first):
        self.threshold, self.calls = (first, 10, 10), []

    def get_threshold(self):
        return self.threshold

    def set_threshold(self, first):
        self.calls.append(first)
        self.threshold = (first,) + self.threshold[1:]


@pytest.mark.parametrize("first, raised", [(5, 6), (700, 700)])
def test_adopted_model_builds_its_lists_once(solver, monkeypatch, first, raised):
    recorder = RecordingGC(first)
    monkeypatch.setattr(model_module, "gc", recorder)
    m = Model(cmodel=solver.new_model(vars=3, constrs=2, sos=1))
    solver.record()
    vars_ = m.getVars()
    calls = solver.calls()
    assert calls.count("TVRgetintattr") == 6
    assert [v.__cindex__() for v in vars_] == [0, 1, 2]
    assert [c.__cindex__() for c in m._constrs] == [0, 1]
    assert [s.__cindex__() for s in m._sos] == [0]
    assert (m._livevars, m._liveconstrs, m._delvars, m._delconstrs) == (3, 2, False, False)
    assert recorder.calls == [raised, first]
    solver.record()
    assert m.getVars() == vars_
    assert solver.calls() == []
    m.dispose()


def test_empty_setup_reads_no_count_but_updates(solver):
    m = Model(cmodel=solver.new_model(vars=2))
    solver.record()
    m._setup(True)
    assert solver.calls() == ["TVRupdatemodel"]
    assert m._internal_vars == [] and m._livevars == 0
    m.dispose()


def test_nosetup_refuses_only_unbuilt_lists(solver):
    m = Model(cmodel=solver.new_model())
    m._nosetup = True
    with pytest.raises(RuntimeError, match="^Attempted an operation requiring object handles$"):
        m.getVars()
    assert m._internal_vars is None
    m._nosetup = False
    m.getVars()
    m._nosetup = True
    assert m.getVars() == []
    m.dispose()


def test_failed_build_restores_the_threshold_and_keeps_whole_lists(solver, monkeypatch):
    recorder = RecordingGC(1)
    monkeypatch.setattr(model_module, "gc", recorder)
    env = Env()
    m = Model(cmodel=solver.new_model(env, vars=2, sos=1), env=env)
    env._async_in_progress = True
    with pytest.raises(TavrinError, match="^Invalid operation: optimization is in progress$"):
        m.getVars()
    assert recorder.threshold[0] == 1
    assert len(m._internal_vars) == 2 and [s.__cindex__() for s in m._sos] == [-1]
    env._async_in_progress = False
    m.update()
    assert [s.__cindex__() for s in m._sos] == [0]
    m.dispose()
    env.close()
