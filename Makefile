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
                glpk-utils \
                coinor-libipopt-dev coinor-libbonmin-dev \
                pkg-config g++ libgtest-dev libgmp-dev libsqlite3-dev libhiredis-dev redis-server zlib1g-dev \
                libopenblas0-pthread libblas3 liblapack3 clang-format flake8 python3-cvxopt

# Each test run picks its BLAS by library path, whatever libblas.so.3 the machine's alternatives name:
# a fresh Debian 12 gets OpenBLAS (pthread) with scipy, a machine that had a BLAS keeps the reference
# one. The whole suite runs under OpenBLAS, the tests that solve again under the reference BLAS.
MULTIARCH := $(shell $(PYTHON) -c 'import sysconfig; print(sysconfig.get_config_var("MULTIARCH"))')
BLAS_openblas := /usr/lib/$(MULTIARCH)/openblas-pthread
BLAS_reference := /usr/lib/$(MULTIARCH)/blas:/usr/lib/$(MULTIARCH)/lapack
with_blas = TAVRINPY_BLAS=$(1) LD_LIBRARY_PATH=$(BLAS_$(1))
FUZZ_TESTS := tests/fuzz
SOLVING_TESTS := tests/model/solve tests/tavrin140 $(FUZZ_TESTS)

.PHONY: all deps venv install demo test conventions test-cpp test-py sanitize fuzz bench clean

all: test

# A recipe line that installs those of the Debian packages $(1) that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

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
	$(call with_blas,openblas) meson test -C $(TESTBUILD) --print-errorlogs --num-processes 4

# The suite runs in parts at the same time, each in its own process with its output in its own file,
# all printed in order once every part has ended; the run fails when any part fails. Under each BLAS
# the fuzz families run beside the other tests. The OpenBLAS parts keep the models they solve in one
# folder (TAVRINPY_SOLVED_MODELS), which the after_suite tests check once both parts have ended. The
# parts run in the background (SIGINT ignored): an interrupt of make ends them all.
PYTEST = TAVRINPY_BUILDDIR=$(TESTBUILD) $(VPY) -m pytest -q -p no:cacheprovider
TEST_PARTS := $(TESTBUILD)/test-py
test-py: install $(TESTBUILD)/build.ninja
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	@trap 'kill 0' INT TERM; rm -rf $(TEST_PARTS) && mkdir -p $(TEST_PARTS)/solved-models; \
	part() { log=$(TEST_PARTS)/$$1.log; shift; echo "== $$*" > $$log; \
	         env "$$@" >> $$log 2>&1 || echo $$log >> $(TEST_PARTS)/failed; }; \
	openblas="$(call with_blas,openblas) TAVRINPY_SOLVED_MODELS=$(TEST_PARTS)/solved-models"; \
	{ part 1 $$openblas $(PYTEST) -m "not after_suite" --ignore=$(FUZZ_TESTS) tests & \
	  part 2 $$openblas $(PYTEST) -m "not after_suite" $(FUZZ_TESTS) & \
	  wait; part 3 $$openblas $(PYTEST) -m after_suite tests; } & \
	part 4 $(call with_blas,reference) $(PYTEST) $(filter-out $(FUZZ_TESTS),$(SOLVING_TESTS)) & \
	part 5 $(call with_blas,reference) $(PYTEST) $(FUZZ_TESTS) & \
	wait; cat $(TEST_PARTS)/[1-5].log; ! test -e $(TEST_PARTS)/failed

# The conventions the project states: the C++ layout (.clang-format), flake8 (.flake8), and the
# layers of tavrin140, each using only what its layer_views folder shows (read from the test
# build's archives, one per layer).
CXX_SOURCES = $(shell find src tests bench -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c')
conventions: deps $(TESTBUILD)/build.ninja
	@echo "clang-format --dry-run --Werror over $(words $(CXX_SOURCES)) C++ files of src, tests and bench"
	@clang-format --dry-run --Werror $(CXX_SOURCES)
	flake8 .
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	$(PYTHON) tools/check_layers.py $(TESTBUILD)

test: conventions test-cpp test-py

# Address and undefined-behaviour sanitizers, for local runs (own build folders and environment).
# pip passes on only the last of several setup-args, so the package gets exactly one: the
# sanitizers. Every module of the installed package is checked for the runtime before the tests,
# and any report ends the run with a failure (leaks are looked for in the C++ tests only: the
# interpreter keeps its own memory to the end; the file of suppressions says which of CBC's own).
# The instrumented C++ tests run up to a hundred times slower (a knapsack search: 0.2 s, 22-64 s
# on a busy machine), hence their longer timeouts.
ASAN_LIB = $(shell g++ -print-file-name=libasan.so)
UBSAN_LIB = $(shell g++ -print-file-name=libubsan.so)
SAN_VENV := $(CURDIR)/.venv-asan
SAN_ENV = LD_PRELOAD="$(ASAN_LIB) $(UBSAN_LIB)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
sanitize: deps
	[ -x $(SAN_VENV)/bin/python ] || $(PYTHON) -m venv --system-site-packages $(SAN_VENV)
	[ ! -f $(CURDIR)/build-asan/build.ninja ] || meson setup --reconfigure $(CURDIR)/build-asan > /dev/null
	$(SAN_VENV)/bin/python -m pip install --no-build-isolation --no-deps --no-index --progress-bar off \
	  --config-settings=builddir=$(CURDIR)/build-asan \
	  --config-settings=setup-args=-Db_sanitize=address,undefined $(PIP_JOBS) $(CURDIR)
	@package=$$($(SAN_VENV)/bin/python -c 'import os, sysconfig; print(os.path.join(sysconfig.get_paths()["platlib"], "tavrinpy"))'); \
	for f in $$(find $$package -name '*.so'); do \
	  ldd $$f | grep -q libasan || { echo "not instrumented: $$f"; exit 1; }; \
	done; echo "instrumented: every module of $$package"
	[ -f $(CURDIR)/build-asan-tests/build.ninja ] || meson setup $(CURDIR)/build-asan-tests \
	  -Dnative_tests=true -Db_sanitize=address,undefined -Db_lundef=false -Dbuildtype=debugoptimized
	meson compile -C $(CURDIR)/build-asan-tests $(NINJA_JOBS)
	ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/tavrin140/cbc_threads.supp \
	  meson test -C $(CURDIR)/build-asan-tests --print-errorlogs --timeout-multiplier 10
	$(SAN_ENV) TAVRINPY_BUILDDIR=$(CURDIR)/build-asan-tests \
	  $(SAN_VENV)/bin/python -m pytest -q -p no:cacheprovider tests

# Random call sequences at length: 200 sequences of 500 calls, each in its own interpreter, FUZZ_JOBS
# of them at a time (the test run makes a few short ones); the other families (lazy rows, objective
# scales, LP outcomes by every method: one model an interpreter) run as many batches of models, and
# FUZZ_STOPS solves are stopped by a limit or terminate() on every engine path. FUZZ_SEED picks the
# first sequence; SANITIZED=1 runs them on the package that `make sanitize` built, under its
# sanitizers.
FUZZ_SEQUENCES ?= 200
FUZZ_STEPS ?= 500
FUZZ_STOPS ?= 10000
FUZZ_SEED ?= 1
FUZZ_JOBS ?= 3
# every family runs under each BLAS in turn (one of them: FUZZ_BLAS=reference)
FUZZ_BLAS ?= openblas reference
FUZZ_PYTHON = $(if $(SANITIZED),$(SAN_ENV) $(SAN_VENV)/bin/python,$(VPY))
fuzz: $(if $(SANITIZED),,install)
	$(foreach blas,$(FUZZ_BLAS),$(call with_blas,$(blas)) TAVRINPY_FUZZ_SEQUENCES=$(FUZZ_SEQUENCES) \
	  TAVRINPY_FUZZ_STEPS=$(FUZZ_STEPS) TAVRINPY_FUZZ_SEED=$(FUZZ_SEED) TAVRINPY_FUZZ_STOPS=$(FUZZ_STOPS) \
	  TAVRINPY_FUZZ_JOBS=$(FUZZ_JOBS) $(FUZZ_PYTHON) -m pytest -q -p no:cacheprovider tests/fuzz &&) true

# Benchmarks compare with PuLP, which only they need (cvxopt is a test oracle too).
bench: install $(TESTBUILD)/build.ninja
	meson compile -C $(TESTBUILD) $(NINJA_JOBS)
	$(call install_missing,python3-pulp)
	@failed=""; for b in bench/[!_]*.py; do echo "== $$b"; TAVRINPY_BUILDDIR=$(TESTBUILD) $(VPY) $$b || failed="$$failed $$b"; done; \
	if [ -n "$$failed" ]; then echo "goals missed in:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILDDIR) $(TESTBUILD) $(CURDIR)/build-asan $(CURDIR)/build-asan-tests $(VENV) $(CURDIR)/.venv-asan
