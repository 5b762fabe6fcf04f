#!/usr/bin/env bash
# Makes sure the Debian packages that building, testing, packaging and fuzzing need are installed. Missing
# ones are installed when the script runs as root or may use sudo without a password; otherwise it names
# them and fails. When everything is there it only asks dpkg, which takes a moment. Packages named as
# arguments (the peers a benchmark script compares with) are made sure of in the same way.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ clang binutils clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-serialport-dev xvfb xauth
    dpkg-dev file x11-utils locales
    "$@"
)

# The packages of the list that dpkg does not report as installed.
missing_of() {
    local installed
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null |
        awk '$2 == "installed" { print $1 }' || true)
    local pkg
    for pkg in "$@"; do
        grep -qx -- "$pkg" <<<"$installed" || echo "$pkg"
    done
}

# The fuzzer runtime belongs to the installed clang's major version.
fuzzer_runtime() {
    local major
    major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    [ -n "$major" ] && echo "libclang-rt-$major-dev"
}

# Runs the command as root: directly, or through sudo when it needs no password; false when neither may.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo "$@"
    else
        return 1
    fi
}

install_packages() {
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        else
            echo "setup-deps: these Debian packages are missing: $*" >&2
            echo "setup-deps: install them as root (apt-get install $*) and run again." >&2
            exit 1
        fi
    fi
    echo "setup-deps: installing $*"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup-deps: this is no Debian system; install by hand: ${PACKAGES[*]} and the fuzzer runtime of clang" >&2
    exit 1
fi

mapfile -t need < <(missing_of "${PACKAGES[@]}")
if [ ${#need[@]} -gt 0 ]; then
    install_packages "${need[@]}"
fi
runtime=$(fuzzer_runtime || true)
if [ -n "$runtime" ]; then
    mapfile -t need < <(missing_of "$runtime")
    if [ ${#need[@]} -gt 0 ]; then
        install_packages "${need[@]}"
    fi
fi

# The tests of what a user's language setting may change run in a Turkish single-byte locale, whose
# letter case and classes differ most from the C locale's; where it is missing they are skipped, so a
# machine that may not add it still builds and tests.
if ! locale -a 2>/dev/null | grep -qix 'tr_TR\.iso88599'; then
    echo "setup-deps: generating the locale tr_TR.ISO-8859-9 for the locale tests"
    as_root localedef -i tr_TR -f ISO-8859-9 tr_TR.ISO-8859-9 ||
        echo "setup-deps: tr_TR.ISO-8859-9 could not be generated; the locale tests will be skipped" >&2
fi
