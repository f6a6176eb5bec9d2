#!/bin/sh
# A whole redirected run against /bin/true, side by side: N runs of each,
# interleaved so that both see the same machine load. Prints the mean time of
# each and their ratio.
set -eu
program="${1:?usage: whole_run.sh PATH/TO/quadrix [RUNS]}"
runs="${2:-300}"
year="$(mktemp)"
trap 'rm -f "$year"' EXIT
printf '1998\r' > "$year"

now() { date +%s%N; }
total_program=0
total_true=0
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(now); "$program" < "$year" > /dev/null; end=$(now)
    total_program=$((total_program + end - start))
    start=$(now); /bin/true < "$year" > /dev/null; end=$(now)
    total_true=$((total_true + end - start))
    i=$((i + 1))
done
awk -v p="$total_program" -v t="$total_true" -v n="$runs" 'BEGIN {
    printf "quadrix < year > /dev/null: %.1f us per run\n", p / n / 1000
    printf "/bin/true:                   %.1f us per run\n", t / n / 1000
    printf "ratio:                       %.2f\n", p / t
}'
