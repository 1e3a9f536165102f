# The two commands of the README: `make demo` and `make test`. Both work alone on a fresh
# Debian 12 machine (as root): missing packages are installed, the virtual environment is made
# once, and the package is rebuilt incrementally in one build folder.

PYTHON   ?= /usr/bin/python3
VENV     ?= $(CURDIR)/.venv
BUILDDIR ?= $(CURDIR)/build
# C++ tests and test-only modules build apart from the package.
TESTBUILD ?= $(CURDIR)/build-tests
VPY      := $(VENV)/bin/python
# JOBS=N limits compile parallelism (shared machines); empty lets ninja choose.
JOBS     ?=
PIP_JOBS := $(if $(JOBS),--config-settings=compile-args=-j$(JOBS))
NINJA_JOBS := $(if $(JOBS),-j $(JOBS))

DEB_PACKAGES := python3-dev python3-numpy python3-scipy python3-pytest python3-mesonpy meson \
                ninja-build patchelf python3-venv python3-pip coinor-libcbc-dev coinor-libclp-dev coinor-cbc coinor-clp \
                pkg-config g++ libgtest-dev libsqlite3-dev libhiredis-dev redis-server

.PHONY: all deps venv install demo test test-cpp test-py sanitize bench clean

all: test

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

$(VPY): | deps
	$(PYTHON) -m venv --system-site-packages $(VENV)

venv: deps $(VPY)

# The build backend skips reconfiguring when another environment built last (its native file
# differs), and then misses modules added since: reconfigure an existing build folder first.
install: venv
	[ ! -f $(BUILDDIR)/build.ninja ] || meson setup --reconfigure $(BUILDDIR) > /dev/null
	$(VPY) -m pip install --no-build-isolation --no-deps --no-index --progress-bar off \
	  --config-settings=builddir=$(BUILDDIR) $(PIP_JOBS) $(CURDIR)

demo: install
	$(VPY) examples/demo.py

$(TESTBUILD)/build.ninja: | deps
	meson setup $(TESTBUILD) -Dnative_tests=true -Dbuildtype=debugoptimized

test-cpp: install $(TESTBUILD)/build.ninja
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	meson test -C $(TESTBUILD) --print-errorlogs --num-processes 4

test-py: install $(TESTBUILD)/build.ninja
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	TAVRINPY_BUILDDIR=$(TESTBUILD) $(VPY) -m pytest -q tests

test: test-cpp test-py

# Address and undefined-behaviour sanitizers, for local runs (own build folder and environment).
ASAN_LIB = $(shell g++ -print-file-name=libasan.so)
UBSAN_LIB = $(shell g++ -print-file-name=libubsan.so)
sanitize: deps
	[ -x $(CURDIR)/.venv-asan/bin/python ] || $(PYTHON) -m venv --system-site-packages $(CURDIR)/.venv-asan
	[ ! -f $(CURDIR)/build-asan/build.ninja ] || meson setup --reconfigure $(CURDIR)/build-asan > /dev/null
	$(CURDIR)/.venv-asan/bin/python -m pip install --no-build-isolation --no-deps --no-index --progress-bar off \
	  --config-settings=builddir=$(CURDIR)/build-asan \
	  --config-settings=setup-args=-Db_sanitize=address,undefined \
	  --config-settings=setup-args=-Db_lundef=false \
	  --config-settings=setup-args=-Dbuildtype=debugoptimized $(PIP_JOBS) $(CURDIR)
	[ -f $(CURDIR)/build-asan-tests/build.ninja ] || meson setup $(CURDIR)/build-asan-tests \
	  -Dnative_tests=true -Db_sanitize=address,undefined -Db_lundef=false -Dbuildtype=debugoptimized
	meson compile -C $(CURDIR)/build-asan-tests $(NINJA_JOBS)
	meson test -C $(CURDIR)/build-asan-tests --print-errorlogs
	LD_PRELOAD="$(ASAN_LIB) $(UBSAN_LIB)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  TAVRINPY_BUILDDIR=$(CURDIR)/build-asan-tests $(CURDIR)/.venv-asan/bin/python -m pytest -q -p no:cacheprovider tests

# Benchmarks compare with PuLP, which only they need.
bench: install $(TESTBUILD)/build.ninja
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	@dpkg-query -W -f='$${Status}\n' python3-pulp 2>/dev/null | grep -q '^install ok installed$$' || \
	  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-pulp)
	@failed=""; for b in bench/*.py; do echo "== $$b"; TAVRINPY_BUILDDIR=$(TESTBUILD) $(VPY) $$b || failed="$$failed $$b"; done; \
	if [ -n "$$failed" ]; then echo "goals missed in:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILDDIR) $(TESTBUILD) $(CURDIR)/build-asan $(CURDIR)/build-asan-tests $(VENV) $(CURDIR)/.venv-asan
