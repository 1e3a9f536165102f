"""A model whose solver log goes to a file only, and the lines written to it."""
import pytest

from tavrinpy._model import Model


class LoggedModel:
    def __init__(self, path):
        self.path = path
        self.model = Model("logged")
        self.model.setParam("LogToConsole", 0)
        self.model.setParam("LogFile", str(path))

    def lines(self):
        """The lines written since the last call."""
        if not self.path.exists():
            return []
        text = self.path.read_text(encoding="utf-8")
        self.path.write_text("", encoding="utf-8")
        return text.splitlines()


@pytest.fixture
def logged(tmp_path):
    lm = LoggedModel(tmp_path / "solver.log")
    yield lm
    lm.model.setParam("LogFile", "")
    lm.model.dispose()
