#!/usr/bin/env bash
# What a full build of the test configuration costs, in CPU time (user + system,
# which load on a shared machine moves less than wall time).
#
#   Benchmarks/build/build-cpu.sh <source dir> <build dir> cold|warm [jobs] [cmake options...]
#
# Configured as the dev preset is; options after the job count go to cmake
# after those, e.g. -DHARBEX_UNITY_BUILD=ON for the build in batches.
#
# cold: a fresh build folder, the compiler cache off (CCACHE_DISABLE=1), and the
#       compilers wrapped so that every compile and link records its own CPU time
#       in <build dir>/steps.log (user sys wall output); the summary adds them up
#       per target. warm: a fresh build folder with the cache as configured (run
#       it after a build of the same sources filled the cache).
# Prints the build's user and system time from /usr/bin/time, the number of
# build steps, the number of tests (ctest -N) and the load average around it.
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$2
mode=$3
jobs=${4:-3}
shift $(( $# < 4 ? $# : 4 ))
here=$(dirname "$(realpath "$0")")

rm -rf "$build_dir"
mkdir -p "$build_dir"
build_dir=$(realpath "$build_dir")
compilers=()
if [[ $mode == cold ]]; then
    export CCACHE_DISABLE=1
    compilers=(-DCMAKE_C_COMPILER="$here/timed-cc" -DCMAKE_CXX_COMPILER="$here/timed-c++")
    export HARBEX_STEP_LOG=$build_dir/steps.log
fi
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARBEX_BUILD_TESTS=ON \
    -DHARBEX_BUILD_BENCHMARKS=ON -DHARBEX_WERROR=ON "${compilers[@]}" "$@" > "$build_dir/configure.log"
rm -f "$build_dir/steps.log"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
/usr/bin/time -f "%U %S %e" -o "$build_dir/build.time" cmake --build "$build_dir" -j "$jobs" > "$build_dir/build.log" 2>&1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
read -r user system wall < <(tail -n 1 "$build_dir/build.time")
steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$build_dir/build.log" | tail -n 1 | tr -d '[]' | cut -d/ -f2)
tests=$(ctest --test-dir "$build_dir" -N | tail -n 1)
printf '%s build: user %.0f s, system %.0f s, CPU %.1f min, wall %.1f min, %s steps, %s, load %s -> %s\n' \
    "$mode" "$user" "$system" "$(echo "($user + $system) / 60" | bc -l)" "$(echo "$wall / 60" | bc -l)" \
    "$steps" "$tests" "$load_before" "$load_after" | tee "$build_dir/summary.txt"

if [[ -f $build_dir/steps.log ]]; then
    # CPU seconds per target (compiles and its link), the dearest first.
    awk '{ cpu = $1 + $2; target = $4
           if (match(target, /CMakeFiles\/[^/]*\.dir/)) target = substr(target, RSTART + 11, RLENGTH - 15)
           else { n = split(target, parts, "/"); target = parts[n] " (link)" }
           sum[target] += cpu; count[target]++; total += cpu }
         END { for (t in sum) printf "%8.1f s %4d steps  %s\n", sum[t], count[t], t
               printf "%8.1f s in all compiles and links\n", total > "/dev/stderr" }' "$build_dir/steps.log" \
        2> >(tee -a "$build_dir/summary.txt") | sort -rn > "$build_dir/targets.txt"
    head -n 25 "$build_dir/targets.txt"
fi
