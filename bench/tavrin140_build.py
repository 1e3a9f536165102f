"""Runs the solver library's model-building benchmark (bench/tavrin140_build.cpp): 10^6 variables
through TVRaddvars, 10^6 rows of 10 nonzeros through one TVRaddconstr call each, then
TVRupdatemodel. It is native code, built by meson in the test build folder
(TAVRINPY_BUILDDIR, default build-tests next to this folder)."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = os.environ.get("TAVRINPY_BUILDDIR", os.path.join(ROOT, "build-tests"))
    if not os.path.exists(os.path.join(build, "build.ninja")):
        print(f"skipped: no meson build folder at {build} (make test makes one)")
        return 0
    subprocess.run(["meson", "compile", "-C", build, "tavrin140_build_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return subprocess.run([os.path.join(build, "src", "tavrin140", "tavrin140_build_bench")]).returncode


if __name__ == "__main__":
    sys.exit(main())
