# Zelnor: the two commands a new user needs are `make run` and `make test`.
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE   := build/release
DEBUG     := build/debug
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build run test unit e2e bench fuzz valgrind install deb clean

all: build

# The Debian packages the build and the tests need, installed when missing.
deps:
	@install/packages.sh

$(RELEASE)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNOR_TESTS=OFF

$(DEBUG)/CMakeCache.txt: | deps
	cmake -S . -B $(DEBUG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZELNOR_SANITIZE=ON

build: deps $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)

# Starts Zelnor in this terminal with drive A: on a copy of the sample
# diskette, run/sample.img (made again when it is missing), so that deleting,
# copying or moving on A: never changes a tracked file. It runs in run/ (its
# settings and catalogue land there, not in the sources); a relative
# ZELNOR_DRIVE_A is taken from the repository's top. RUN_BIN=PROGRAM runs an
# already built program instead of building the release one.
RUN_DIR ?= $(CURDIR)/run
RUN_BIN ?=
run: $(if $(RUN_BIN),,build)
	mkdir -p $(RUN_DIR)
	@[ -n "$${ZELNOR_DRIVE_A:-}" ] || [ -e $(RUN_DIR)/sample.img ] || \
	cp $(CURDIR)/sample/sample.img $(RUN_DIR)/sample.img
	@a="$${ZELNOR_DRIVE_A:-$(RUN_DIR)/sample.img}"; \
	case "$$a" in /*) ;; *) a="$(CURDIR)/$$a" ;; esac; \
	cd $(RUN_DIR) && ZELNOR_DRIVE_A="$$a" $(if $(RUN_BIN),$(abspath $(RUN_BIN)),$(CURDIR)/$(RELEASE)/shell/zelnor)

# Every test: GoogleTest programs through ctest (sanitized Debug build), then the
# end-to-end terminal tests through tmux against the same binaries.
test: unit e2e

unit: deps $(DEBUG)/CMakeCache.txt
	cmake --build $(DEBUG) -j $(JOBS)
	cd $(DEBUG) && ctest --output-on-failure -j $(JOBS)

e2e: deps $(DEBUG)/CMakeCache.txt
	cmake --build $(DEBUG) -j $(JOBS)
	tests/e2e/run $(DEBUG)

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZELNOR_TESTS=OFF -DZELNOR_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@echo "benchmarks are in build/bench/bench"

# libFuzzer targets (clang, ASan + UBSan), FUZZ_SECONDS each; a crash fails.
FUZZ_SECONDS ?= 60
fuzz: deps
	@install/packages.sh clang libclang-rt-dev
	fuzz/run.sh $(FUZZ_SECONDS)

# The engine's test programs and the reliability workload under valgrind's
# memcheck (plain Debug build in build/valgrind); any report fails. It takes
# about 7 minutes on two cores, so it is not a step of `make test`.
valgrind: deps
	@install/packages.sh valgrind
	nice tests/reliability/valgrind.sh build/valgrind

# Installs the programs (stripped), manual pages, shell completion, licence
# and sample diskette under $(DESTDIR)$(PREFIX) (bin/, share/man/man1/,
# share/zelnor/, share/doc/zelnor/, the completion directories).
PREFIX ?= /usr/local
install: build
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" install/install.sh $(RELEASE)

# The Debian package build/zelnor_VERSION_ARCH.deb (CPack; dependencies from
# dpkg-shlibdeps), checked by lintian: any error fails.
deb: build
	@install/packages.sh dpkg-dev fakeroot file lintian
	cd $(RELEASE) && cpack -G DEB -B $(CURDIR)/build/deb
	cp build/deb/zelnor_*.deb build/
	lintian --fail-on error build/zelnor_*.deb

clean:
	rm -rf build
