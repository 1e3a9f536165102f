"""A MIP solved after a larger solve left large free blocks in the process's heap (zero-half cuts
keep their table off those blocks) searches as it does in a fresh heap."""
import gzip
from pathlib import Path

from tavrinpy._tvr import TVR

from ...outside_readers import model_of, parse_mps
from ...solution_checks import broken

DATA = Path(__file__).parents[3] / "data"


def test_a_mip_after_large_free_blocks_searches_as_before():
    text = gzip.decompress((DATA / "miplib3" / "p0033.gz").read_bytes()).decode()
    m = model_of(parse_mps(text), "p0033")
    m.setParam("Threads", 1)
    m.optimize()
    fresh = (m.Status, m.ObjVal, m.NodeCount)
    # blocks below the heap's mapping threshold, freed below one that lives on: 120 MB free in one
    blocks = [bytearray(30 << 20) for _ in range(4)]
    above = bytearray(1 << 20)
    del blocks
    for _ in range(3):
        m.reset()
        m.optimize()
        assert (m.Status, m.ObjVal, m.NodeCount) == fresh and broken(m) == []
    assert fresh[0] == TVR.OPTIMAL and fresh[1] == 3089.0
    del above
    m.dispose()
