"""Loads the package and shows what it offers so far."""
import sys

import tavrinpy
from tavrinpy._core import tavrin
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR


def main():
    env = tavrin._getdefaultenv()
    print("default environment:", env)
    print("TVR.INFINITY =", TVR.INFINITY)
    try:
        raise TavrinError(TVR.ERROR_INVALID_ARGUMENT, "an example error")
    except TavrinError as e:
        print("TavrinError:", e.errno, e)
    loaded = sorted(name for name in sys.modules if name.startswith("tavrinpy"))
    print("modules loaded:", ", ".join(loaded))
    print("package at:", tavrinpy.__path__[0])


if __name__ == "__main__":
    main()
