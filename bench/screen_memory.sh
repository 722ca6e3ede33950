#!/bin/sh
# Memory and start cost per screen of the headless game (a Release build without sanitizers):
#   bench/screen_memory.sh [BUILD_DIR] [--heap]
# For each screen (main menu, free driving, colour mode, gallery) it opens the screen with
# --open, lets it run, and reports the peak resident size, the resident size by kind (our heap,
# other anonymous memory, mapped files) with the largest mapped libraries, and the CPU time.
# With --heap it also runs the screen under heaptrack and splits the heap's peak between the GL
# driver, OpenAL and the rest (ours and the C++ library).
set -eu
build=${1:-build/rel}
heap=${2:-}
game="$build/qorj5"
[ -x "$game" ] || { echo "no game at $game" >&2; exit 2; }
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT

# Start: CPU seconds (user + system) from launch to the first frame of the settled,
# interactive main menu, which the game marks with the line "main menu: settled"; the run is
# stopped there. Frame counts do not mark it: loading runs beside the frames.
start_cpu() {
    fifo="$docs/start.log"
    rm -f "$fifo"
    mkfifo "$fifo"
    "$game" --headless --fast --documents "$docs" --frames 3000 "$@" >"$fifo" 2>&1 &
    game_pid=$!
    cpu=""
    while IFS= read -r line; do
        case $line in
        *"main menu: settled"*)
            cpu=$(awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' \
                "/proc/$game_pid/stat")
            break
            ;;
        esac
    done <"$fifo"
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    rm -f "$fifo"
    echo "${cpu:-none: the main menu never settled}"
}
here=$(dirname "$0")
echo "start, CPU s to the settled main menu (--open mainMenu): $(start_cpu --open mainMenu)"
# Taps every other frame: the title is passed and each film skipped at its first frames.
echo "start, CPU s to the settled main menu (films skipped): $(start_cpu --script \
    "$here/skip_films.txt")"

for screen in mainMenu freedrive color:2 gallery; do
    "$game" --headless --fast --open "$screen" --frames 100000 --documents "$docs" \
        >/dev/null 2>&1 &
    pid=$!
    sleep "${SETTLE_SECONDS:-10}"
    if [ -r "/proc/$pid/smaps" ]; then
        echo "== $screen: $(grep -E 'VmHWM' /proc/$pid/status | awk '{print "peak RSS " $2/1024 " MB"}')"
        awk '/^[0-9a-f]+-[0-9a-f]+ /{name=$6; if (name == "") name = "[anon]"}
             /^Rss:/{rss[name] += $2}
             END {for (n in rss) if (rss[n] >= 2048) printf "   %7.1f MB %s\n", rss[n] / 1024, n}' \
            "/proc/$pid/smaps" | sort -rn | head -12
        grep -E 'RssAnon|RssFile' "/proc/$pid/status" | awk '{printf "   %s %.1f MB\n", $1, $2 / 1024}'
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    if [ "$heap" = "--heap" ] && command -v heaptrack >/dev/null; then
        out="$docs/heap-$(echo "$screen" | tr : -)"
        heaptrack -o "$out" "$game" --headless --fast --open "$screen" --frames 100 \
            --documents "$docs" >/dev/null 2>&1 || true
        heaptrack_print -f "$out.zst" --print-peaks 1 --print-allocators 0 --print-leaks 0 \
            --print-temporary 0 --peak-limit 500 --merge-backtraces 1 2>/dev/null |
            awk '/peak heap memory consumption/ {total = $5}
                 /peak memory consumed over/ {v = $1; where = "";
                     while (where !~ /^ +(in|at) / && (getline where) > 0) {}
                     unit = substr(v, length(v)); n = substr(v, 1, length(v) - 1) + 0;
                     if (unit == "K") n /= 1024; else if (unit == "B") n /= 1048576;
                     else if (unit != "M") n = v / 1048576;
                     if (where ~ /dri|LLVM|GLdispatch|EGL|gallium/) gl += n;
                     else if (where ~ /openal/) al += n; else ours += n}
                 END {printf "   heap peak %s: GL driver %.1f MB, OpenAL %.1f MB, ours and the rest %.1f MB\n",
                      total, gl, al, ours}'
    fi
done
