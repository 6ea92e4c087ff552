#!/bin/sh
# Installs what building and testing Orvel needs on Debian 12, then the Node
# packages of the protocol test driver and of the browser front end (web/).
# Fast and silent when all is present.
#
# As root, missing packages are installed with apt-get. Otherwise the exact
# install command is printed; the script fails if the build needs any of them
# (the chess programs used as test opponents only warn: their tests skip).
set -u

cd "$(dirname "$0")/.." || exit 1

# What the build and the tests cannot do without.
REQUIRED="cmake g++ g++-multilib make libgtest-dev libbenchmark-dev clang clang-14 libclang-rt-14-dev"
# The browser tests of the web front end run Debian's Chromium headless.
REQUIRED="$REQUIRED chromium"
# Syzygy endgame tables: Debian's probing library, which the 64-bit Linux
# build links (built for amd64 only; elsewhere the builds go without tables),
# and its fathom command, which the table tests check the engine against.
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then
    REQUIRED="$REQUIRED libfathom-dev"
fi
# Opponents, book tools and a real GUI (xboard, run headless under Xvfb) used
# by some tests, and pgn-extract, which a page test checks its PGN reading
# against; a test skips when one is absent.
OPTIONAL="stockfish fairymax phalanx gnuchess-book polyglot xboard xvfb xauth fathom pgn-extract"
# The Windows executables: MinGW-w64 cross compilers (make windows) and Wine
# to test them. Wine runs orvel.exe (32-bit) only with wine32 from the i386
# architecture, asked for only where that architecture is already enabled
# (dpkg --add-architecture i386, then apt-get update).
OPTIONAL="$OPTIONAL g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64"
if dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    OPTIONAL="$OPTIONAL wine32:i386"
fi

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing_required=""
missing_optional=""
for package in $REQUIRED; do
    installed "$package" || missing_required="$missing_required $package"
done
# Node.js may come from another packaging that bundles npm, so look for the
# commands rather than for Debian's package names.
command -v node >/dev/null 2>&1 || missing_required="$missing_required nodejs"
command -v npm >/dev/null 2>&1 || missing_required="$missing_required npm"
for package in $OPTIONAL; do
    installed "$package" || missing_optional="$missing_optional $package"
done

missing="$missing_required$missing_optional"
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        echo "setup: installing$missing"
        apt-get update -q >/dev/null || echo "setup: apt-get update failed" >&2
        if ! apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends $missing; then
            # An opponent that cannot be had must not stop the build.
            if [ -n "$missing_required" ]; then
                apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends $missing_required || {
                    echo "setup: could not install$missing_required" >&2
                    exit 1
                }
            fi
            echo "setup: warning: could not install some of$missing_optional; the tests that use them skip" >&2
        fi
    else
        echo "sudo apt-get install$missing"
        if [ -n "$missing_required" ]; then
            echo "setup: the build needs$missing_required: run the command above, then again" >&2
            exit 1
        fi
        echo "setup: warning: optional test opponents missing:$missing_optional (their tests skip)" >&2
    fi
fi

# The Node packages of the protocol test driver and of the web front end,
# when absent or older than their lock file. The browser comes from Debian:
# puppeteer must never download one.
export PUPPETEER_SKIP_DOWNLOAD=1
for folder in tests/driver web; do
    [ -f "$folder/package.json" ] || continue
    stamp="$folder/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$folder/package-lock.json" -nt "$stamp" ] \
        || [ "$folder/package.json" -nt "$stamp" ]; then
        echo "setup: npm ci in $folder"
        (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error) || {
            echo "setup: npm ci failed in $folder" >&2
            exit 1
        }
    fi
done
exit 0
