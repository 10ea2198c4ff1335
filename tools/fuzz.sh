#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each of them, two at a time:
#   bash tools/fuzz.sh smoke [SECONDS]   a short run of every target (default 20 s each)
#   bash tools/fuzz.sh long [SECONDS]    a long run of every target (default 3600 s each)
#   bash tools/fuzz.sh runs [COUNT]      every target until it has tried COUNT inputs
#                                        (default 10,000,000), however long that takes
# Further arguments name the targets to run (default: all), e.g.
#   bash tools/fuzz.sh long 600 fuzz_wav fuzz_generator
# Build folder: KEYMILL_FUZZ_BUILD_DIR (default build-fuzz). Corpora, crash inputs
# and logs go to KEYMILL_FUZZ_WORK (default <build>/fuzz-work); the corpus grows
# from run to run. A crash input is kept as crash-<target>-<hash> and the run fails;
# replay it with `<build>/fuzz/<target> FILE`.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KEYMILL_FUZZ_BUILD_DIR:-$here/build-fuzz}
work=${KEYMILL_FUZZ_WORK:-$build/fuzz-work}
job=${1:-}
case "$job" in
  smoke) seconds=${2:-20} ;;
  long) seconds=${2:-3600} ;;
  runs) count=${2:-10000000} ;;
  *)
    echo "usage: bash tools/fuzz.sh smoke|long [SECONDS] [TARGET...] | runs [COUNT] [TARGET...]" >&2
    exit 2
    ;;
esac
shift $(($# < 2 ? $# : 2))

# Longest input per target: as short as each format allows, so the fuzzer
# spends its time on structure rather than on bulk.
declare -A max_len=(
  [fuzz_vel_ini]=2048 [fuzz_vel_phr]=128 [fuzz_version_info]=4096 [fuzz_text_encoding]=256
  [fuzz_wav]=1100 [fuzz_random_file]=1100 [fuzz_generator]=2048)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_vel_ini fuzz_vel_phr fuzz_version_info fuzz_text_encoding
  fuzz_wav fuzz_random_file fuzz_generator)

if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null |
  grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYMILL_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DKEYMILL_FUZZ=ON -DKEYMILL_TESTS=OFF -DKEYMILL_BENCH=OFF \
  -DKEYMILL_WIZARD=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target keymill_fuzz -j 2

# Scratch files of the readers live in memory where the machine has a tmpfs.
scratch=$work/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=$(mktemp -d /dev/shm/keymill-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$work/seeds" "$work/logs" "$scratch"
"$build/fuzz/keymill-fuzz-seeds" "$work/seeds"

limit=(-max_total_time="${seconds:-0}")
[ "$job" = runs ] && limit=(-runs="$count")

run_one() {
  local t=$1
  mkdir -p "$work/corpus/$t"
  TMPDIR=$scratch nice "$build/fuzz/$t" "${limit[@]}" -max_len="${max_len[$t]}" \
    -timeout=25 -print_final_stats=1 -artifact_prefix="$work/crash-$t-" \
    "$work/corpus/$t" "$work/seeds/$t" >"$work/logs/$t.log" 2>&1
}

# Two at a time, on the two cores the smallest machines have.
failed=()
pids=()
declare -A pid_target=()
for t in "${targets[@]}"; do
  if [ ${#pids[@]} -ge 2 ]; then
    wait -n -p done_pid "${pids[@]}" && rc=0 || rc=$?
    [ "$rc" -eq 0 ] || failed+=("${pid_target[$done_pid]}")
    still=()
    for p in "${pids[@]}"; do [ "$p" = "$done_pid" ] || still+=("$p"); done
    pids=("${still[@]}")
  fi
  run_one "$t" &
  pids+=($!)
  pid_target[$!]=$t
done
for p in "${pids[@]}"; do
  wait "$p" || failed+=("${pid_target[$p]}")
done

printf '%-20s %12s %8s\n' target runs exec/s
for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$t.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/logs/$t.log" | tail -1)
  printf '%-20s %12s %8s\n' "$t" "${runs:-?}" "${speed:-?}"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $work/logs, inputs in $work/crash-*)" >&2
  for t in "${failed[@]}"; do tail -40 "$work/logs/$t.log" >&2; done
  exit 1
fi
