# The two commands of the README: `make run` and `make test`. Both set up first.
SHELL := /bin/bash
# The config imports our own modules without extensions, which only the bundling loader takes.
export VITE_CONFIG_NATIVE_IGNORE_WARNING := true
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: setup ui build run test test-native test-ui test-browser test-desktop demo bench screenshots package clean

setup:
	@scripts/setup

ui: setup
	@cd ui && npx vite build --logLevel warn

build: ui
	@# Quiet unless something fails: no per-file, per-target or directory lines.
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS) -- --no-print-directory
	@test -x $(BUILD_DIR)/orvane

run: build
	@scripts/run-desktop

demo: setup
	@scripts/demo

test: build
	@scripts/test-all

test-native: build
	@scripts/test-native

test-ui: setup
	@scripts/test-ui

test-browser: build
	@scripts/test-browser

test-desktop: build
	@scripts/test-desktop

bench: build
	@scripts/setup --bench
	@# The key-to-sound tools are outside `make build`; XTEST's headers may have just come.
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target key_to_sound_tools -- --no-print-directory
	@scripts/bench

screenshots: build
	@scripts/screenshots

package: build
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls $(CURDIR)/$(BUILD_DIR)/orvane_*.deb

clean:
	rm -rf $(BUILD_DIR) ui/dist
