#!/bin/sh
# Writes startup-order.txt: the functions one run of harbex-statusline executes,
# in the order the linker should place them. Packed together they fill a few
# pages instead of being spread over the whole program, and each page the
# program touches for the first time is a page fault, which costs more than
# everything else a run does.
#
# Run it after changing what a run calls, on a release build:
#   Tools/StatusLineBridge/order-startup-symbols.sh build/release/Tools/StatusLineBridge/harbex-statusline
# It needs valgrind and python3. Names the program no longer has are skipped by
# the linker, so a list that is out of date costs speed, never correctness.
set -eu

tool=${1:?usage: order-startup-symbols.sh <harbex-statusline>}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

reading() {
    printf '{"model":{"id":"claude-opus-4-5","display_name":"Opus 4.5"},"rate_limits":{"five_hour":{"used_percentage":%s,"resets_at":4102444800},"seven_day":{"used_percentage":87.5,"resets_at":"2099-12-15T12:00:00Z"}}}' "$1"
}
input=$(reading 12.5)

run() {
    printf '%s' "$input" | HOME="$work/home" valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file="$work/$1.%p" "$tool" >/dev/null 2>&1
}
names() {
    cat "$work"/$1.* | sed -n -E 's/^c?fn=\([0-9]+\) (.*)$/\1/p' | sed -E "s/'[0-9]+$//" |
        grep -v -E '^\(below main\)|^0x' | sort -u
}
# What every refresh runs comes first: a first run (no bridge folder yet) and
# a second (files to read and merge, a new reading to append). What a run that
# chains the user's previous status line adds comes after them.
mkdir -p "$work/home"
run common
input=$(reading 13.5)
run common
printf '{"command":"true"}' >"$work/home/.claude/harbex/chained-statusline.json"
chmod 600 "$work/home/.claude/harbex/chained-statusline.json"
run chained
# The data a run reads and writes is placed the same way: every page of it that
# a run writes is a page fault of its own, and glibc's variables lie all over
# its data and zeroed data. The linker orders them by the names too.
printf '%s' "$input" | HOME="$work/home" valgrind --tool=lackey --trace-mem=yes \
    --log-file="$work/memory" "$tool" >/dev/null 2>&1
nm -n "$tool" >"$work/symbols"
data() {
    python3 - "$work/symbols" "$work/memory" <<'PY'
import bisect, re, sys
symbols = []
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 3 and parts[1] in 'dDbBrRvV':
        symbols.append((int(parts[0], 16), parts[2]))
starts = [address for address, _ in symbols]
seen = set()
for line in open(sys.argv[2]):
    access = re.match(r'^ [LSM] ([0-9a-f]+),', line)
    if not access:
        continue
    index = bisect.bisect_right(starts, int(access.group(1), 16)) - 1
    # Past the last symbol lie the heap and the stack.
    if 0 <= index < len(symbols) - 1 and symbols[index][1] not in seen:
        seen.add(symbols[index][1])
        print(symbols[index][1])
PY
}
{
    names common
    names chained
    data
} | awk '!seen[$0]++' >"$here/startup-order.txt"
wc -l <"$here/startup-order.txt"
