#!/bin/sh
# Seconds from a SIGTERM to the end of the headless game, in each wait or long read of the main
# thread (a Release build without sanitizers gives the figures that count):
#   bench/quit_answer.sh [BUILD_DIR]
# hold: a script's hold line; gallery index: the start's read of a gallery index at its bound
# (64 MiB); record store: the start's read of a record store at its bound (8 MiB). The run is
# seen in its wait by a log line; the time runs from the signal to the process's end.
set -eu
build=${1:-build/rel}
game="$build/qorj5"
[ -x "$game" ] || { echo "no game at $game" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A file of ENTRY (its %d numbered) repeated up to BYTES bytes between HEAD and TAIL.
fill() { # path bytes head tail entry
    python3 - "$@" <<'PY'
import sys
path, limit, head, tail, entry = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
parts, size, i = [head], len(head) + len(tail), 0
while True:
    e = entry.replace("%d", str(i))
    if size + len(e) > limit:
        break
    parts.append(e); size += len(e); i += 1
parts.append(tail)
open(path, "w").write("".join(parts))
PY
}

# measure NAME LINE: one run quit in its wait.
measure() {
    name=$1 line=$2
    docs="$work/docs"
    rm -rf "$docs" && mkdir -p "$docs"
    echo "5 hold $work/never" >"$work/script.txt"
    echo "x" >"$docs/RMS.txt.tmp-Ab12Cd"  # its removal is logged just before the start's reads
    case $name in
    "gallery index") cp "$work/index.xml" "$docs/artworkMenu.xml" ;;
    "record store") cp "$work/store.txt" "$docs/RMS.txt" ;;
    esac
    "$game" --headless --fast --frames 20 --bundle "$build/bundle" --documents "$docs" \
        --script "$work/script.txt" >"$work/log" 2>&1 &
    pid=$!
    until grep -q "$line" "$work/log"; do sleep 0.01; done
    start=$(date +%s.%N)
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    end=$(date +%s.%N)
    echo "$name: $(echo "$end - $start" | bc) s (status $status)"
}

fill "$work/index.xml" 67108864 \
    '<?xml version="1.0" encoding="UTF-8"?>
<Menu>
	<Title index="0">
		<Titletext>Artwork</Titletext>
' '	</Title>
</Menu>' '		<Subtitlelevel1 index="%d">
		<Subtitlelevel1text>100101_100000_%d</Subtitlelevel1text>
		</Subtitlelevel1>
'
fill "$work/store.txt" 8388608 '<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
' '</dict>
</plist>
' '	<key>K%d</key>
	<string>v%d</string>
'
measure "hold" "holding until"
measure "gallery index" "left by an interrupted save"
measure "record store" "left by an interrupted save"
