#!/usr/bin/env bash
# Runs the libFuzzer targets of the "fuzz" preset (scripts/build.sh fuzz) for the test command:
# each from its committed seeds (fuzz/corpus/<target>/, and fuzz/<target>.dict when there is one)
# for a fixed number of inputs with a fixed random seed, so every run does the same amount of work
# from the same start (the inputs it reaches still vary a little: coverage depends on addresses).
# New inputs go to a scratch corpus under build/fuzz/runs, emptied first; a crash, a sanitiser
# report or a broken invariant fails the script, and the input that caused it is kept under
# build/fuzz/artifacts and shown, to be repeated. Longer runs: fuzz/README.md.
#   fuzz.sh [TARGET...]    (default: url navigation update)
set -euo pipefail
cd "$(dirname "$0")/.."

# Inputs per target: some 15 to 20 seconds each on one core of the CI machine.
declare -A runs=([url]=50000 [navigation]=8000 [update]=300000)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(url navigation update)

# UndefinedBehaviorSanitizer only prints unless told to stop. Stacks are read with clang-19's
# own symbolizer: older ones cannot read its debug information.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
[ ! -x "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$symbolizer}"
status=0
for target in "${targets[@]}"; do
  program="build/fuzz/fuzz/${target}_fuzz"
  [ -n "${runs[$target]:-}" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
  [ -x "$program" ] || { echo "$program is not built (scripts/build.sh fuzz)" >&2; exit 2; }
  scratch="build/fuzz/runs/$target"
  artifacts="build/fuzz/artifacts/$target/"
  rm -rf "$scratch" "$artifacts"
  mkdir -p "$scratch" "$artifacts"
  args=(-seed=1 -runs="${runs[$target]}" -timeout=10 -print_final_stats=1
        -artifact_prefix="$artifacts")
  [ ! -f "fuzz/$target.dict" ] || args+=(-dict="fuzz/$target.dict")
  log="build/fuzz/runs/$target.log"
  start=$SECONDS
  if "$program" "${args[@]}" "$scratch" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz $target: ${runs[$target]} inputs, $((SECONDS - start)) s, $(find "$scratch" -type f | wc -l) new in the corpus"
  else
    status=1
    echo "fuzz $target FAILED after $((SECONDS - start)) s; the report ($log):" >&2
    # From the first report on, without the progress lines before it.
    report="$(sed -n '/^==[0-9]*==\|runtime error:\|invariant broken\|ERROR: libFuzzer/,$p' "$log")"
    if [ -n "$report" ]; then head -n 150 <<<"$report" >&2; else tail -n 60 "$log" >&2; fi
    for input in "$artifacts"*; do
      [ -f "$input" ] || continue
      echo "--- the input: $input (repeat: $program $input)" >&2
      od -A d -c "$input" | head -n 20 >&2
    done
  fi
done
exit "$status"
