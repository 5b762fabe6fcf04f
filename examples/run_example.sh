#!/bin/sh
# Builds a small Core14 program's files with the example generator, then runs the tools on them:
# the librarian packs two modules into a library and lists it, the linker links the main module with
# the library for the device of the command file, and the HEX converter turns the executable into
# each HEX format.
set -e
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")" && pwd)
OUT="$BUILD/example"
rm -rf "$OUT"
mkdir -p "$OUT"
"$BUILD/examples/make_example" "$OUT"
cd "$OUT"

echo "== zelarc: a library of the blink and delay modules"
"$BUILD/zelarc/zelarc" /c util.lib blink.o delay.o
"$BUILD/zelarc/zelarc" /t util.lib

echo "== zelbind: main.o and the library, for the QVF381 of qvf381.lkr"
cat qvf381.lkr
"$BUILD/zelbind/zelbind" qvf381.lkr main.o util.lib /l . /m example.map /o example.out
echo "-- example.map"
tr -d '\r' <example.map

echo "== zelimg: example.out as INHX32, INHX8M and INHX8S"
"$BUILD/zelimg/zelimg" example.out
cat example.hex
"$BUILD/zelimg/zelimg" -a INHX8M -q example.out
"$BUILD/zelimg/zelimg" -a INHX8S -q example.out
ls -l example.out example.map example.hex example.hxl example.hxh util.lib
echo "== stimforge: the builder control loads examples/stimforge/blink.swk and generates its TSL file for example.out"
"$BUILD/stimforge/qt/stimforge_example" "$SRC/stimforge/QVF381.signals" "$SRC/stimforge/blink.swk" blink.tsl example.out
echo "== example files are in $OUT"
