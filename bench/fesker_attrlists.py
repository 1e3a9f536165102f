"""Reads and writes LB and Obj of 10^6 variables through the attribute-list functions of `_fesker`,
with Python lists of floats and ints and with numpy arrays; each direction should stay well under
0.1 s. The library's own list calls and numpy's making of as many Python floats are timed too, so
the module's share shows."""
import ctypes
import os
import time

import numpy as np

import tavrinpy
import tavrinpy._util
from tavrinpy._core import Env
from tavrinpy._fesker import _gettypedattrlist, _settypedattrlist

N = 1_000_000
DOUBLE = 2
LIMIT = 0.1


class Model:
    _typename = "Model"
    _typeenum = 0

    def __init__(self, cmodel):
        self._cmodel = cmodel


def exported(module, name, restype, *argtypes):
    capsule = module.__pyx_capi__[name]
    api = ctypes.pythonapi
    api.PyCapsule_GetName.restype = ctypes.c_char_p
    api.PyCapsule_GetName.argtypes = [ctypes.py_object]
    api.PyCapsule_GetPointer.restype = ctypes.c_void_p
    api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    pointer = api.PyCapsule_GetPointer(capsule, api.PyCapsule_GetName(capsule))
    return ctypes.PYFUNCTYPE(restype, *argtypes)(pointer)


def best_of(run, after=lambda: None, repeats=5):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
        after()
    return min(times)


def report(label, seconds):
    print(f"  {label:58} {seconds * 1e3:7.1f} ms")
    return seconds


def main():
    dll = ctypes.CDLL(os.path.join(os.path.dirname(tavrinpy.__file__), "libtavrin140.so"))
    wrapptr = exported(tavrinpy._util, "_wrapptr", ctypes.py_object, ctypes.c_void_p)
    unwrap = exported(tavrinpy._util, "_ptr", ctypes.c_void_p, ctypes.py_object)
    env = Env()
    raw = ctypes.c_void_p()
    assert dll.TVRnewmodel(ctypes.c_void_p(unwrap(env._cenv)), ctypes.byref(raw), b"bench", 0,
                           None, None, None, None, None) == 0
    try:
        assert dll.TVRaddvars(raw, N, 0, None, None, None, None, None, None, None, None) == 0
        assert dll.TVRupdatemodel(raw) == 0
        model = Model(wrapptr(raw.value))
        indices = {"list": list(range(N)), "numpy int32": np.arange(N, dtype=np.int32)}
        values = {
            "list of floats": [0.5 * j for j in range(N)],
            "list of ints": list(range(N)),
            "numpy float64": np.arange(N, dtype=np.float64),
        }
        buffers = (indices["numpy int32"].ctypes.data_as(ctypes.c_void_p),
                   values["numpy float64"].ctypes.data_as(ctypes.c_void_p))
        # Writes are queued until the next update: apply each one, as a user would before solving.
        update = lambda: dll.TVRupdatemodel(raw)  # noqa: E731
        print(f"{N} variables, best of 5 runs")
        floor = best_of(lambda: values["numpy float64"].tolist())
        report("numpy tolist of as many floats (the allocation floor)", floor)
        slowest = {"read": 0.0, "write": 0.0}
        for name in ("LB", "Obj"):
            key = name.encode()
            alone = best_of(lambda: dll.TVRgetdblattrlist(raw, key, N, *buffers))
            report("library read alone", alone)
            for ilabel, ind in indices.items():
                t = best_of(lambda: _gettypedattrlist(model, name, DOUBLE, ind))
                slowest["read"] = max(slowest["read"], report(f"read  {name:3} indices {ilabel}", t))
            alone = best_of(lambda: dll.TVRsetdblattrlist(raw, key, N, *buffers), update)
            report("library write alone", alone)
            for ilabel, ind in indices.items():
                for vlabel, v in values.items():
                    t = best_of(lambda: _settypedattrlist(model, name, DOUBLE, ind, v), update)
                    label = f"write {name:3} indices {ilabel:11} values {vlabel}"
                    slowest["write"] = max(slowest["write"], report(label, t))
        for direction, t in slowest.items():
            verdict = "within" if t < LIMIT else "OVER"
            print(f"slowest {direction}: {t * 1e3:.1f} ms ({verdict} {LIMIT * 1e3:.0f} ms)")
        return all(t < LIMIT for t in slowest.values())
    finally:
        dll.TVRfreemodel(raw)
        env.close()


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
