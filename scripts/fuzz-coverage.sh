#!/usr/bin/env bash
# Line coverage of the fuzzed code by the committed corpus: builds the fuzz
# targets with clang's source-based coverage into build-fuzz-cov, replays
# each target's corpus (fuzz/corpus/<target>/) once, and prints llvm-cov's
# report for the sources that target drives. Optional arguments: the targets
# to report (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz-cov"
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVO_FUZZ=ON -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF -DORVO_BUILD_TOOLS=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null

declare -A sources=(
  [fuzz_orvoframes]="wire/orvoframereader.cpp wire/orvoanswerparser.cpp wire/alaw.cpp"
  [fuzz_qtradiopackets]="wire/qtradiopacketreader.cpp wire/qtradiospectrum.cpp wire/alaw.cpp"
  [fuzz_remoterequest]="remote/remoterequest.cpp"
  [fuzz_rigctlprotocol]="remote/rigctlprotocol.cpp core/passband.cpp"
  [fuzz_serverdirectory]="remote/serverdirectory.cpp"
  [fuzz_settingsrestore]="core/commandstatestore.cpp core/settingsutil.cpp core/bandplan.cpp"
)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_orvoframes fuzz_qtradiopackets fuzz_remoterequest fuzz_rigctlprotocol
  fuzz_serverdirectory fuzz_settingsrestore)
for target in "${targets[@]}"; do
  [ -n "${sources[$target]:-}" ] || { echo "unknown target $target" >&2; exit 2; }
done
cmake --build "$dir" -j"$(nproc)" $(printf -- '--target %s ' "${targets[@]}")

work="$dir/coverage"
rm -rf "$work"
mkdir -p "$work/config"
for target in "${targets[@]}"; do
  LLVM_PROFILE_FILE="$work/$target.profraw" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 "$dir/fuzz/$target" -runs=0 "$root/fuzz/corpus/$target" >"$work/$target.log" 2>&1
  llvm-profdata-14 merge -sparse "$work/$target.profraw" -o "$work/$target.profdata"
  echo "== $target ($(find "$root/fuzz/corpus/$target" -type f | wc -l) inputs)"
  # The build records relative paths (ccache's base_dir), so the rows are
  # picked by name rather than by llvm-cov's file arguments.
  pattern=$(echo "${sources[$target]}" | sed 's/ /|/g; s/\./\\./g')
  llvm-cov-14 report "$dir/fuzz/$target" -instr-profile="$work/$target.profdata" \
    | sed -E 's|^(\.\./)+||' | grep -E "^(Filename|($pattern) )"
done
