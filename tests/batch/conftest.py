import pytest


@pytest.fixture
def jobdir(tmp_path):
    return str(tmp_path / "jobs")
