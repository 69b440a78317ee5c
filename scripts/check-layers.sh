#!/usr/bin/env bash
# Fails when the layers break: a folder that includes a higher one or a Qt
# header it may not, or a model-only program or tool that loads a Qt library.
#   scripts/check-layers.sh [build folder]
set -uo pipefail
cd "$(dirname "$0")/.."
rules=Tests/Layers/layers.txt
build=${1:-build/dev}
failures=0

fail() {
    echo "layers: $*" >&2
    failures=$((failures + 1))
}

declare -A allowed
folders=()
while read -r folder rest; do
    [[ -z "$folder" || "$folder" == \#* ]] && continue
    allowed[$folder]="$rest"
    folders+=("$folder")
done <"$rules"

# The deepest listed folder that holds `file`.
rule_for() {
    local file=$1 best=""
    for folder in "${folders[@]}"; do
        if [[ "$file" == "$folder"/* && ${#folder} -gt ${#best} ]]; then
            best=$folder
        fi
    done
    echo "$best"
}

# Whether `include` (a path such as "Dock/Core/DockNotice.h") obeys `entries`.
include_allowed() {
    local include=$1 entries=$2 ok=1 entry
    for entry in $entries; do
        [[ "$entry" == qt ]] && continue
        if [[ "$entry" == !* ]]; then
            [[ "$include" == "${entry#!}"/* ]] && return 1
        elif [[ "$include" == "$entry"/* ]]; then
            ok=0
        fi
    done
    return $ok
}

while IFS= read -r file; do
    folder=$(rule_for "$file")
    if [[ -z "$folder" ]]; then
        fail "$file is in no folder of $rules"
        continue
    fi
    entries=${allowed[$folder]}
    while IFS= read -r line; do
        include=${line#*\"}
        include=${include%%\"*}
        [[ "$include" != */* ]] && continue # a header beside the file
        include_allowed "$include" "$entries" || fail "$file includes \"$include\", which $folder may not"
    done < <(grep -E '^\s*#\s*include\s+"' "$file")
    if [[ " $entries " != *" qt "* ]] && grep -qE '^\s*#\s*include\s+<Q' "$file"; then
        fail "$file includes a Qt header, which $folder may not"
    fi
done < <(find Source Tools -name '*.h' -o -name '*.cpp' | sort)

# Programs that must start without Qt: the tools, and every test program but
# those of the UI layer, of views (a folder named UI, Qt or Views) and of the
# assembled application (Assembled).
qt_free=(Tools/StatusLineBridge/harbex-statusline Source/App/Helpers/harbex)
while IFS= read -r program; do
    program=${program#"$build"/}
    [[ "$program" =~ (^|/)(UI|Qt|Views|Assembled)(/|$) ]] && continue
    qt_free+=("$program")
done < <(find "$build/Tests" -type f -executable -name '*Tests' 2>/dev/null | sort)
for program in "${qt_free[@]}"; do
    path="$build/$program"
    if [[ ! -x "$path" ]]; then
        fail "$path is not built"
        continue
    fi
    if ldd "$path" | grep -q 'libQt'; then
        fail "$program loads Qt: $(ldd "$path" | grep -o 'libQt[^ ]*' | sort -u | tr '\n' ' ')"
    fi
done

if ((failures > 0)); then
    echo "layers: $failures broken" >&2
    exit 1
fi
echo "layers: sound"
