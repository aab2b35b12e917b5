#!/bin/sh
# Times the whole duplicate scan against fdupes, jdupes and rdfind on one
# generated tree (about 20,000 files, 2 GB) with a warm cache, all with the
# same 1 MiB minimum, and prints seconds and ratios. The tree lives in the
# temporary folder and is deleted afterwards.
# Usage: bench/compare-duplicates.sh [RUNS]   (needs build/linux/bench_duplicates)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
bench=build/linux/bench_duplicates
for tool in fdupes jdupes rdfind; do
  command -v $tool >/dev/null || { echo "install $tool first (apt-get install fdupes jdupes rdfind)" >&2; exit 2; }
done
tree=$(mktemp -d "${TMPDIR:-/tmp}/kestrion-duplicates-XXXXXX")
trap 'rm -rf "$tree"' EXIT INT TERM
$bench --make-tree="$tree"
find "$tree" -type f -exec cat {} + >/dev/null   # warm the cache

# Best wall time of $runs runs, in seconds.
best() {
  best_time=
  i=0
  while [ $i -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc)
    if [ -z "$best_time" ] || [ "$(echo "$elapsed < $best_time" | bc)" = 1 ]; then best_time=$elapsed; fi
    i=$((i + 1))
  done
  echo "$best_time"
}

ours=$($bench --tree="$tree" --benchmark_repetitions="$runs" --benchmark_format=csv 2>/dev/null |
  awk -F, '/wholeScan/ && !/_mean|_median|_stddev|_cv/ { t = $3 / 1000; if (best == "" || t < best) best = t } END { print best }')
fdupes_time=$(best fdupes -r -q -G 1048576 "$tree")
jdupes_time=$(best jdupes -r -q -X size+=:1M "$tree")
rdfind_time=$(best rdfind -dryrun true -minsize 1048576 -makeresultsfile false "$tree")

printf '%-28s %9s %14s\n' tool seconds "kestrion ratio"
printf '%-28s %9.3f %14s\n' "kestrion (whole scan)" "$ours" "1.00"
for row in "fdupes -r:$fdupes_time" "jdupes -r:$jdupes_time" "rdfind -dryrun true:$rdfind_time"; do
  name=${row%:*}
  seconds=${row##*:}
  printf '%-28s %9.3f %14.2f\n' "$name" "$seconds" "$(echo "$ours / $seconds" | bc -l)"
done
echo "groups: kestrion $($bench --tree="$tree" --benchmark_format=csv 2>/dev/null | awk -F, '/wholeScan/ {print $NF}' | tail -1)," \
  "fdupes $(fdupes -r -q -G 1048576 "$tree" | awk 'BEGIN{n=0;b=1} /^$/{b=1;next} {if(b)n++;b=0} END{print n}')"
