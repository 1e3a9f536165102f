#!/usr/bin/python3
"""Fails when a layer of tavrin140 uses a symbol that a layer it may not see defines.

Each layer is a static library of the build; layer_views/<layer> names the layers it may use (its
own and those below it). A header of a lower layer may still declare a function that a higher layer
defines, which the include roots cannot see and the one shared library links anyway: the symbols
that each archive leaves undefined show it.

usage: check_layers.py BUILD_DIR   (the meson build folder that holds the layers' archives)
"""
import os
import subprocess
import sys

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "tavrin140")
VIEWS = os.path.join(SOURCE, "layer_views")
# strong definitions: weak ones (inline functions, template instances) are made wherever they are used
DEFINING = set("TDBRGSC")


def symbols(archive):
    """The archive's strong definitions and its undefined symbols (mangled)."""
    out = subprocess.run(["nm", "--portability", archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue  # a member's heading
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINING:
            defined.add(name)
    return defined, undefined


def demangle(name):
    return subprocess.run(["c++filt", name], capture_output=True, text=True, check=True).stdout.strip()


def main(build_dir):
    layers = sorted(os.listdir(VIEWS))
    layers = [layer for layer in layers if os.path.isdir(os.path.join(VIEWS, layer))]
    tables = {}
    for layer in layers:
        archive = os.path.join(build_dir, "src", "tavrin140", f"libtavrin140_{layer}.a")
        if not os.path.exists(archive):
            sys.exit(f"check_layers: no archive {archive}: build first")
        tables[layer] = symbols(archive)
    faults = []
    for layer in layers:
        visible = set(os.listdir(os.path.join(VIEWS, layer)))
        for other in layers:
            if other in visible:
                continue
            for name in sorted(tables[layer][1] & tables[other][0]):
                faults.append(f"{layer} uses {demangle(name)}, defined in {other}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} uses of a layer that layer_views does not show")
        return 1
    print(f"check_layers: {len(layers)} layers use only the layers they see")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
