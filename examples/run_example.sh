#!/bin/sh
# Builds a small Core14 program's files with the example generator, then runs the tools on them:
# the librarian packs two modules into a library and lists it, the linker links the main module with
# the library for the device of the command file, the HEX converter turns the executable into
# each HEX format, the COD converter writes its COD file and listing, and Burnwell writes the INHX8M
# file to a simulated device.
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

echo "== zelsym: example.out as a COD file and a listing"
"$BUILD/zelsym/zelsym" example.out
head -n 20 example.lst | tr -d '\r'
ls -l example.out example.map example.hex example.hxl example.hxh example.cod example.lst util.lib
echo "== burnwell: a batch write of example.hex to the simulated device"
# Burnwell keeps its settings, its device table and the result file beside its executable, so it runs
# from a folder of its own. Its port COM1 is the simulated programmer box, whose device keeps its memories
# in device.hex; the History goes to standard output as well.
mkdir -p burnwell
cp "$BUILD/burnwell/qt/burnwell" burnwell/
printf '[QVF381]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=$800\r\ndata=$80\r\nprot=2\r\nwait=10\r\n' \
    >burnwell/KmcDefs.ini
printf '[General]\r\ncb_verify_after_prog=1\r\n[Comm]\r\ncommport=1\r\n[Ports]\r\nCOM1=sim:device.hex\r\n' \
    >burnwell/burnwell.ini
status=0
QT_QPA_PLATFORM=offscreen burnwell/burnwell "$OUT/example.hex" qvf381 program 2>/dev/null || status=$?
echo "burnwell exit status $status"
echo "-- burnwell/burnwell.out"
cat burnwell/burnwell.out
echo "-- burnwell/device.hex, the simulated device's memories"
cat burnwell/device.hex
echo "== stimforge: the builder control loads examples/stimforge/blink.swk and generates its TSL file for example.out"
"$BUILD/stimforge/qt/stimforge_example" "$SRC/stimforge/QVF381.signals" "$SRC/stimforge/blink.swk" blink.tsl example.out
echo "== example files are in $OUT"
