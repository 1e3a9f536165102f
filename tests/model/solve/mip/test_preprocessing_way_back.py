"""The way back from integer preprocessing solves an LP of the user's columns (CglPreProcess's
postProcess): an input that makes CLP assert there must never reach it."""
import pathlib
import subprocess
import sys

import pytest

MODEL = pathlib.Path(__file__).with_name("preprocessing_way_back_abort.mps")
CHILD = """
from tavrinpy import read
m = read(%r)
m.Params.OutputFlag = 0
m.optimize()
print(m.Status, m.ObjVal if m.SolCount else None)
"""


# The third level of a multi-objective MIP (its rows, and two rows that hold the levels before it)
# written as a model of one objective: the search found its optimum, and the way back from
# preprocessing ended the process ("ClpNonLinearCost.cpp:1064 ... Assertion `lowerValue <= upperValue'
# failed"). glpsol answers INTEGER OPTIMAL -46.83815009.
def test_the_way_back_from_preprocessing_ends_no_process():
    done = subprocess.run([sys.executable, "-c", CHILD % str(MODEL)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-300:]
    status, value = done.stdout.split()
    assert int(status) == 2 and float(value) == pytest.approx(-46.83815009, abs=1e-6)
