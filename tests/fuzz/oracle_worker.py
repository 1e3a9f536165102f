"""Oracles run apart from the package's solves: scipy's HiGHS has ended its own interpreter on some
models (an uncaught std::length_error after growing to gigabytes past its time limit, a segmentation
fault), which took the rest of a batch of models down with it. An oracle runs in one worker process
kept for the batch; where the worker dies, runs out of its memory or overstays, the caller leaves that
model undecided, and a new worker takes the next call."""
import multiprocessing
import resource
import sys

# From a server started afresh with scipy imported (a spawned worker would import it for each batch),
# not forked from the caller: HiGHS keeps a pool of threads per process, and a worker forked from an
# interpreter that had run HiGHS itself waited for threads it did not have, without end.
_CONTEXT = multiprocessing.get_context("forkserver")
_CONTEXT.set_forkserver_preload(["scipy.optimize"])
MEMORY_MARGIN = 1 << 30  # address space a call may add to the worker's own
GUARD_SECONDS = 300  # against a call that never ends; the oracles' solves have time limits of their own
_worker = None


class OracleCrashed(Exception):
    """The worker died, ran out of memory or overstayed within an oracle's call."""


def _serve(conn):
    """The worker: calls received as (function, args, kwargs), answered as (True, value) or (False, exception)."""
    import scipy.optimize  # noqa: F401  (its memory counts as the worker's own)
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + MEMORY_MARGIN, resource.RLIM_INFINITY))
    while True:
        try:
            function, args, kwargs = conn.recv()
        except EOFError:
            return
        try:
            conn.send((True, function(*args, **kwargs)))
        except Exception as e:  # the caller's to raise, or to take as a crash (MemoryError)
            conn.send((False, e))


def _start():
    conn, child = _CONTEXT.Pipe()
    process = _CONTEXT.Process(target=_serve, args=(child,), daemon=True)
    process.start()
    child.close()
    return process, conn


def apart(function, *args, **kwargs):
    """function(*args, **kwargs) in the worker (function, arguments and result picklable); OracleCrashed where
    the worker did not answer."""
    return apart_within(GUARD_SECONDS, function, *args, **kwargs)


def apart_within(seconds, function, *args, **kwargs):
    """apart(function, *args, **kwargs), the worker given `seconds` to answer: a family whose batches have
    less time than GUARD_SECONDS (HiGHS overstayed its own limit of 30 s without end on wide-range model
    21812114)."""
    global _worker
    if _worker is None:
        _worker = _start()
    process, conn = _worker
    answer = None
    try:
        conn.send((function, args, kwargs))
        if conn.poll(seconds):
            answer = conn.recv()
    except (EOFError, OSError):  # the worker died
        pass
    if answer is not None and not isinstance(answer[1], MemoryError):
        ok, value = answer
        if ok:
            return value
        raise value
    process.kill()
    process.join()
    conn.close()
    _worker = None
    print(f"the oracle's worker did not answer {function.__name__}: the model is left undecided", file=sys.stderr,
          flush=True)
    raise OracleCrashed(function.__name__)
