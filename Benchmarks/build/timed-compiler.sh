#!/usr/bin/env bash
# Stands in for the compiler and records what each build step cost: runs the
# real one (c++ or cc, by the name this script is called under) and appends
# "user-seconds system-seconds wall-seconds output-file" to $HARBEX_STEP_LOG.
# As ccache's prefix command (CCACHE_PREFIX=timed-compiler.sh) it is handed
# the compiler first, and times only the compiles that miss the cache.
real=/usr/bin/c++
[[ $(basename "$0") == *cc ]] && real=/usr/bin/cc
if [[ $(basename "$0") == timed-compiler.sh ]]; then
    real=$1
    shift
fi
out=- previous=
for argument in "$@"; do
    [[ $previous == -o ]] && out=$argument
    previous=$argument
done
times=$(mktemp)
/usr/bin/time -f "%U %S %e" -o "$times" "$real" "$@"
status=$?
[[ -n ${HARBEX_STEP_LOG:-} ]] && printf '%s %s\n' "$(tail -n 1 "$times")" "$out" >> "$HARBEX_STEP_LOG"
rm -f "$times"
exit $status
