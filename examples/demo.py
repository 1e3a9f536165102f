"""Solves the diet problem of examples/diet.py and prints its solution."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import diet  # noqa: E402 (the examples folder is put on the path first)

if __name__ == "__main__":
    diet.main()
