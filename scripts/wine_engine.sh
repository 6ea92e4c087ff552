#!/bin/sh
# Runs build/windows/orvel64.exe or orvel.exe under Wine as a Linux program,
# for the tools that take an engine's path (scripts/latency.mjs,
# scripts/match.mjs, cutechess-cli, xboard). `make windows` links
# build/windows/orvel64-wine and build/windows/orvel-wine to this script;
# the name it is run by says which executable. The Wine prefix is the one
# the tests use, build/windows/wine.
dir=$(cd "$(dirname "$0")" && pwd)
exe=$(basename "$0" -wine).exe
export WINEPREFIX="${WINEPREFIX:-$dir/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# A 64-bit program goes to Wine's 64-bit loader itself, and by a Windows
# path: either way round, Wine would start it through another process.
loader=wine
case $exe in
*64.exe)
    for candidate in /usr/lib/wine/wine64 /usr/bin/wine64; do
        if [ -x "$candidate" ]; then loader=$candidate; break; fi
    done ;;
esac
exec "$loader" "Z:$(printf '%s' "$dir/$exe" | tr / '\\')" "$@"
