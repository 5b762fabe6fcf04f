# The two commands a newcomer needs: `make example` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CMAKE_FLAGS ?= -DZEL_WERROR=ON

.PHONY: all build example test clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	ln -sf $(BUILD)/compile_commands.json compile_commands.json

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

example: build
	sh examples/run_example.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
