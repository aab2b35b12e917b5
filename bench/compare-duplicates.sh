#!/bin/sh
# Times the whole duplicate scan against fdupes, jdupes and rdfind on one
# generated tree (about 20,000 files, 2 GB) with a warm cache, all with the
# same 1 MiB minimum, and prints the best of RUNS runs of each: wall seconds,
# CPU seconds (user + system, all threads; steadier on a shared machine) and
# our ratio to each. The tree lives in the temporary folder and is deleted
# afterwards.
# With "cold" the tree's pages are handed back to the system before every
# run of every tool (POSIX_FADV_DONTNEED; the rest of the machine's cache stays).
# Usage: bench/compare-duplicates.sh [RUNS] [cold]   (needs build/linux/bench_duplicates;
#        scripts/bench-peers installs the other tools)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
cold=${2:-}
bench=${BENCH_DUPLICATES:-build/linux/bench_duplicates}
for tool in fdupes jdupes rdfind; do
  command -v $tool >/dev/null || { echo "install $tool first (scripts/bench-peers)" >&2; exit 2; }
done
tree=$(mktemp -d "${TMPDIR:-/tmp}/kestrion-duplicates-XXXXXX")
trap 'rm -rf "$tree"' EXIT INT TERM
$bench --make-tree="$tree"
find "$tree" -type f -exec cat {} + >/dev/null   # warm the cache

evict() {
  [ "$cold" = cold ] || return 0
  find "$tree" -type f -print0 | python3 -c '
import os, sys
for path in sys.stdin.buffer.read().split(b"\0"):
    if path:
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)'
}

# "wall cpu" of the run with the least CPU time among $runs runs.
best() {
  best_wall=
  best_cpu=
  i=0
  while [ $i -lt "$runs" ]; do
    evict
    /usr/bin/time -f "%e %U %S" -o "$tree.time" "$@" >/dev/null 2>&1
    read -r wall user system <"$tree.time"
    cpu=$(echo "$user + $system" | bc)
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then best_cpu=$cpu; best_wall=$wall; fi
    i=$((i + 1))
  done
  rm -f "$tree.time"
  echo "$best_wall $best_cpu"
}

# Ours: the benchmark's own timing of the scan alone (index installed),
# wall and process CPU, best of the repetitions.
scan=wholeScan
[ "$cold" = cold ] && scan=coldScan
ours=$($bench --tree="$tree" --benchmark_filter="$scan" --benchmark_repetitions="$runs" --benchmark_format=csv 2>/dev/null |
  awk -F, -v scan="$scan" '$0 ~ scan && !/_mean|_median|_stddev|_cv/ { if (cpu == "" || $4 < cpu) { cpu = $4; wall = $3 } }
           END { printf "%.3f %.3f\n", wall / 1000, cpu / 1000 }')
fdupes_times=$(best fdupes -r -q -G 1048576 "$tree")
jdupes_times=$(best jdupes -r -q -X size+=:1M "$tree")
rdfind_times=$(best rdfind -dryrun true -minsize 1048576 -makeresultsfile false "$tree")

set -- $ours
our_wall=$1
our_cpu=$2
printf '%-24s %8s %8s %12s %12s\n' tool wall-s cpu-s "wall ratio" "cpu ratio"
printf '%-24s %8.3f %8.3f %12s %12s\n' "kestrion ($scan)" "$our_wall" "$our_cpu" 1.00 1.00
for row in "fdupes -r:$fdupes_times" "jdupes -r:$jdupes_times" "rdfind -dryrun true:$rdfind_times"; do
  name=${row%:*}
  set -- ${row##*:}
  printf '%-24s %8.3f %8.3f %12.2f %12.2f\n' "$name" "$1" "$2" "$(echo "$our_wall / $1" | bc -l)" \
    "$(echo "$our_cpu / $2" | bc -l)"
done
echo "groups found: kestrion $($bench --tree="$tree" --benchmark_filter=wholeScan --benchmark_format=csv 2>/dev/null | awk -F, '/wholeScan/ {print $NF}' | tail -1)," \
  "fdupes $(fdupes -r -q -G 1048576 "$tree" | awk 'BEGIN { n = 0; blank = 1 } /^$/ { blank = 1; next } { if (blank) n++; blank = 0 } END { print n }')"
echo "ratio: kestrion time / tool time (below 1 means kestrion is faster); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
