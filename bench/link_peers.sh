#!/usr/bin/env bash
# The built programs beside general peers, as whole processes on the same work, in processor time (user
# plus system), medians of interleaved runs:
#   zelbind beside `ld.lld --threads=1` on the ELF twin of the link benchmark: the same objects, functions,
#     labels, calls, data and library members, assembled once for x86-64, the members archived with ar;
#     at 500 and 5,000 objects, each size in a folder of its own;
#   zelimg beside `objcopy -I binary -O ihex` on a 2 MB program image, each writing a new file.
# The peer lld is installed as scripts/setup-deps.sh installs packages; where that is not possible the
# script says what is missing and times what it can. It prints figures and never fails on one.
#
#   bench/link_peers.sh [--build FOLDER] [--runs N] [--sizes "500 5000"]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
runs=7
sizes="500 5000"
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: $0 [--build FOLDER] [--runs N] [--sizes \"500 5000\"]" >&2; exit 2 ;;
    esac
done

zelbind=$build/zelbind/zelbind
zelimg=$build/zelimg/zelimg
generator=$build/bench/make_link_inputs
for program in "$zelbind" "$zelimg" "$generator"; do
    if [ ! -x "$program" ]; then
        echo "link_peers: $program is not built (make build with benchmarks on)" >&2
        exit 1
    fi
done

have_lld=1
if ! command -v ld.lld >/dev/null 2>&1; then
    bash "$root/scripts/setup-deps.sh" lld >&2 || true
    command -v ld.lld >/dev/null 2>&1 || have_lld=0
fi
[ "$have_lld" -eq 1 ] || echo "link_peers: ld.lld is missing (Debian package lld): the link is timed alone"
assembler=$(command -v as || true)
archiver=$(command -v ar || true)
if [ "$have_lld" -eq 1 ] && { [ -z "$assembler" ] || [ -z "$archiver" ]; }; then
    echo "link_peers: as or ar is missing (Debian package binutils): the link is timed alone"
    have_lld=0
fi
have_objcopy=1
command -v objcopy >/dev/null 2>&1 || {
    echo "link_peers: objcopy is missing (Debian package binutils): zelimg is timed alone"
    have_objcopy=0
}

work=$(mktemp -d "${TMPDIR:-/tmp}/link-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The processor time of one run of the command, in seconds; the run's output is dropped, a failure ends
# the script.
cpu_seconds() {
    local times status=0
    times=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1 || status=$?; } 2>&1 )
    if [ "$status" -ne 0 ]; then
        echo "link_peers: failed ($status): $*" >&2
        exit 1
    fi
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$times"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

# Runs the two commands (given as two arrays' names) interleaved, $runs times each, after one untimed
# run of each; sets the medians in the globals first_median and second_median. A command named "-" is
# not run.
declare first_median second_median
time_interleaved() {
    local -n first=$1 second=$2
    local before=${3:-true}
    local a=() b=() k
    $before && "${first[@]}" >/dev/null 2>&1
    [ "${second[0]}" = "-" ] || { $before && "${second[@]}" >/dev/null 2>&1; }
    for ((k = 0; k < runs; ++k)); do
        $before
        a+=("$(cpu_seconds "${first[@]}")")
        if [ "${second[0]}" != "-" ]; then
            $before
            b+=("$(cpu_seconds "${second[@]}")")
        fi
    done
    first_median=$(printf '%s\n' "${a[@]}" | median)
    second_median=
    [ ${#b[@]} -eq 0 ] || second_median=$(printf '%s\n' "${b[@]}" | median)
}

assemble_twin() {
    local dir=$1
    (cd "$dir" && ls ./*.s | xargs -P "$(nproc 2>/dev/null || echo 4)" -n 64 \
        sh -c 'for f in "$@"; do "$0" -o "${f%.s}.o" "$f" || exit 1; done' "$assembler")
    (cd "$dir" && rm -f rt.a && ls member_*.o | sort -t_ -k2 -n | xargs "$archiver" rcs rt.a)
}

echo "== link: zelbind beside ld.lld --threads=1 (processor seconds, median of $runs interleaved runs)"
declare -A zel_at lld_at
for size in $sizes; do
    coff=$work/coff-$size
    elf=$work/elf-$size
    mkdir -p "$coff" "$elf"
    "$generator" coff "$coff" "$size"
    mapfile -t objects < <(cd "$coff" && ls module_*.o | sort -t_ -k2 -n)
    zel=(env -C "$coff" "$zelbind" /q bench.lkr /l . /o bench.out "${objects[@]}" rt.lib)
    lld=(-)
    if [ "$have_lld" -eq 1 ]; then
        "$generator" elf "$elf" "$size"
        assemble_twin "$elf"
        lld=(env -C "$elf" ld.lld --threads=1 -e function_0_0 -o bench.elf "${objects[@]}" rt.a)
    fi
    time_interleaved zel lld
    zel_at[$size]=$first_median
    if [ -n "$second_median" ]; then
        lld_at[$size]=$second_median
        printf '%6s objects: zelbind %ss, ld.lld %ss, ratio %s (goal: at most 0.8)\n' "$size" "$first_median" \
            "$second_median" "$(ratio "$first_median" "$second_median")"
    else
        printf '%6s objects: zelbind %ss\n' "$size" "$first_median"
    fi
    rm -rf "$coff" "$elf"
done
read -r -a listed <<<"$sizes"
if [ ${#listed[@]} -ge 2 ]; then
    small=${listed[0]}
    large=${listed[${#listed[@]} - 1]}
    printf 'growth %s -> %s objects: zelbind %sx' "$small" "$large" "$(ratio "${zel_at[$large]}" "${zel_at[$small]}")"
    [ -z "${lld_at[$large]:-}" ] || printf ', ld.lld %sx' "$(ratio "${lld_at[$large]}" "${lld_at[$small]}")"
    printf ' (goal for zelbind: at most %sx)\n' "$(awk -v s="$small" -v l="$large" 'BEGIN { printf "%g", 1.1 * l / s }')"
fi

echo "== image: zelimg beside objcopy -I binary -O ihex on 2 MB, each to a new file (processor seconds)"
image=$work/image
"$generator" image "$image"
remove_outputs() { rm -f "$image/prog.hex" "$image/objcopy.hex"; }
img=(env -C "$image" "$zelimg" /q /a INHX32 prog.cof)
obj=(-)
[ "$have_objcopy" -eq 0 ] || obj=(env -C "$image" objcopy -I binary -O ihex prog.bin objcopy.hex)
time_interleaved img obj remove_outputs
if [ -n "$second_median" ]; then
    printf 'zelimg %ss, objcopy %ss, ratio %s\n' "$first_median" "$second_median" \
        "$(ratio "$first_median" "$second_median")"
else
    printf 'zelimg %ss\n' "$first_median"
fi
