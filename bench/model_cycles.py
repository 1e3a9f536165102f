"""10^4 cycles of creating a model, filling it with variables and a constraint, reading its handles
and disposing of it, and as many dropped without dispose: resident memory must stay flat and every
solver model must be freed (the library answers no environment for a freed model handle)."""
import ctypes
import gc
import os

import tavrinpy
from tavrinpy._model import Model

CYCLES = 10_000
WARMUP = 1_000
GROWTH_LIMIT_KB = 2048

dll = ctypes.CDLL(os.path.join(os.path.dirname(tavrinpy.__file__), "libtavrin140.so"))
dll.TVRgetenv.restype = ctypes.c_void_p
dll.TVRgetenv.argtypes = [ctypes.c_void_p]
capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
capsule_pointer.restype = ctypes.c_void_p
capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def resident_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def cycle(dispose):
    m = Model("cycle")
    x = [m.addVar(ub=10.0, name=f"x{i}") for i in range(10)]
    m.addLConstr(x[0], "<", 5.0, name="c")
    m.update()
    assert len(m.getVars()) == 10 and m.getVarByName("x3") is x[3]
    handle = capsule_pointer(m._cmodel, None)
    if dispose:
        m.dispose()
    return handle


def run(dispose):
    for _ in range(WARMUP):
        cycle(dispose)
    gc.collect()
    start = resident_kb()
    handles = [cycle(dispose) for _ in range(CYCLES)]
    gc.collect()
    growth = resident_kb() - start
    live = sum(1 for h in handles if dll.TVRgetenv(h))
    label = "dispose" if dispose else "dropped"
    print(f"{label}: {CYCLES} cycles, resident growth {growth} kB, live solver models {live}")
    assert live == 0 and growth < GROWTH_LIMIT_KB


if __name__ == "__main__":
    run(dispose=True)
    run(dispose=False)
