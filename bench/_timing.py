"""The timing that the benchmarks share (not a benchmark itself: `make bench` skips files named _*)."""
import gc
import time


def best_time(run, repeats):
    """The shortest wall time of `repeats` calls of `run`, each after a full collection; each
    call's result is dropped before the next call starts."""
    best = float("inf")
    for _ in range(repeats):
        gc.collect()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        del result
    return best
