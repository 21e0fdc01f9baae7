#!/usr/bin/env bash
# WebDAV walk over a slow link: a 1,110-folder tree (10 x 10 x 10 folders, one file each)
# served by rclone on 127.0.0.1, listed through delay_proxy.py adding 50 ms to every request
# and directly on loopback. Compares travanel (read-ahead on and off) with propfind_walk.py, a
# sequential PROPFIND walker, and on loopback with an earlier build (TRAVANEL_BEFORE=binary).
#
#   bench/webdav.sh            TRAVANEL=binary (default build/src/travanel), RUNS=3, DELAY_MS=50
set -euo pipefail
cd "$(dirname "$0")/.."
travanel=${TRAVANEL:-build/src/travanel}
before=${TRAVANEL_BEFORE:-}
runs=${RUNS:-3}
delay=${DELAY_MS:-50}
python=$(command -v /usr/bin/python3 || command -v python3)
work=${BENCH_DIR:-/tmp/travanel-bench}/webdav
tree=$work/tree

if [[ ! -d $tree ]]; then
  mkdir -p "$tree"
  for a in $(seq 0 9); do for b in $(seq 0 9); do for c in $(seq 0 9); do
    mkdir -p "$tree/d$a/e$b/f$c" && echo "$a$b$c" >"$tree/d$a/e$b/f$c/file.txt"
  done; done; done
fi

free_port() { "$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
server_port=$(free_port)
rclone serve webdav "$tree" --addr "127.0.0.1:$server_port" --config /dev/null >"$work/rclone.log" 2>&1 &
server=$!
proxy_port=$(free_port)
"$python" bench/delay_proxy.py "$proxy_port" "$server_port" "$delay" 900 &
proxy=$!
trap 'kill $server $proxy 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
  sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null || { echo "server or proxy did not start" >&2; exit 1; }

# Median wall time of $runs runs, in seconds.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | xargs printf '%.2f\n'
}

slow=http://127.0.0.1:$proxy_port/
fast=http://127.0.0.1:$server_port/
# The same rows either way, item errors none.
rows() { "$@" /A "*" 2>&1 | sed 's/127\.0\.0\.1:[0-9]*/HOST/g'; }
cmp <(rows "$travanel" "$slow") <(rows env TRAVANEL_READ_AHEAD=0 "$travanel" "$fast")
[[ $(rows "$travanel" "$slow" | grep -c ERRR) == 0 ]]

seq_slow=$(runs=1 median "$python" bench/propfind_walk.py "$slow")
one_slow=$(runs=1 median env TRAVANEL_READ_AHEAD=0 "$travanel" "$slow")
ahead_slow=$(median "$travanel" "$slow")
seq_fast=$(median "$python" bench/propfind_walk.py "$fast")
ahead_fast=$(median "$travanel" "$fast")
before_fast=
[[ -n $before ]] && before_fast=$(median "$before" "$fast")

ratio() { echo "scale=1; $1 / $2" | bc; }
echo "| link | sequential walker | travanel, one at a time | travanel before | travanel | speed-up over the walker |"
echo "|---|---|---|---|---|---|"
echo "| loopback + ${delay} ms | ${seq_slow} s | ${one_slow} s | | ${ahead_slow} s | $(ratio "$seq_slow" "$ahead_slow")x |"
echo "| loopback | ${seq_fast} s | | ${before_fast:+${before_fast} s} | ${ahead_fast} s | $(ratio "$seq_fast" "$ahead_fast")x |"
