# The two commands a newcomer needs: `make example` and `make test`; `make package` builds the Debian
# packages.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CMAKE_FLAGS ?= -DZEL_WERROR=ON
CONFIG := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all setup configure build example test package clean

all: build

setup:
	@bash scripts/setup-deps.sh

# A build folder made with other flags is configured afresh, so that no old cache value survives.
configure: setup
	@if [ ! -f $(BUILD)/build.ninja ] || [ "$$(cat $(BUILD)/zel-config.txt 2>/dev/null)" != '$(CONFIG)' ]; then \
	    cmake --fresh -S . -B $(BUILD) $(CONFIG) && echo '$(CONFIG)' > $(BUILD)/zel-config.txt && \
	    ln -sf $(BUILD)/compile_commands.json compile_commands.json; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

example: build
	sh examples/run_example.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# One package each for the console tools, Burnwell and Stimforge, in $(BUILD)/packages.
package: build
	rm -rf $(BUILD)/packages
	cmake --build $(BUILD) --target package
	@ls $(BUILD)/packages/*.deb

clean:
	rm -rf $(BUILD)
