#!/bin/sh
# The evaluation's checksum over its benchmark positions, from the 64-bit
# and the 32-bit build: the two lines must be the same.
a=$("$1" checksum) || exit 1
b=$("$2" checksum) || exit 1
echo "64-bit: $a"
echo "32-bit: $b"
[ -n "$a" ] && [ "$a" = "$b" ]
