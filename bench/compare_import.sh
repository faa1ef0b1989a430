#!/usr/bin/env bash
# Imports the 327,680-face sphere of sphere_formats_bench in each of its six formats (OBJ, STL,
# GLB, DAE, 3DS, LWO) and, when assimp-utils is installed, reads the very same files with
# `assimp info -r` in the same run, format by format in turn (A B A B ...): every import and every
# read is a fresh process. Prints each time and the ratio import / assimp per round, then the
# median of the rounds' ratios. `assimp info -r` only reads the mesh (no welding, no edges), so
# its time is a lower bound for a full import.
#
# Usage: bench/compare_import.sh [rounds]      (3 rounds by default)
# BUILD_DIR picks the release tree with the benchmarks (default build/release, built here).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
build="${BUILD_DIR:-$root/build/release}"
if [ ! -x "$build/bench/sphere_formats_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIVOTA_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target sphere_formats_bench
fi
bench="$build/bench/sphere_formats_bench"

folder="$(mktemp -d "${TMPDIR:-/tmp}/plivota-compare-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
export PLIVOTA_SPHERE_FOLDER="$folder"

have_assimp=0
if command -v assimp >/dev/null 2>&1; then have_assimp=1; fi

formats=(obj stl glb dae 3ds lwo)

# Seconds of the import of one format, from the benchmark's own timing (one fresh process).
import_seconds() {
  "$bench" --benchmark_filter="BM_ImportSphere/$1/" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_ImportSphere/ { t = $3; u = $5; gsub(/"/, "", u);
             if (u == "ms") t /= 1e3; else if (u == "us") t /= 1e6; else if (u == "ns") t /= 1e9;
             printf "%.3f", t }'
}

# Wall seconds of `assimp info -r` on the file (one process).
assimp_seconds() {
  local start end
  start=$(date +%s%N)
  assimp info "$1" -r >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# Writes the files once (not timed).
"$bench" --benchmark_filter=BM_ImportSphere --benchmark_min_time=0 >/dev/null 2>&1 || true

echo "load before: $(uptime)"
declare -A ratios
for ((r = 1; r <= rounds; ++r)); do
  for f in "${formats[@]}"; do
    file="$folder/sphere7.$f"
    ours=$(import_seconds "$f")
    if [ "$have_assimp" = 1 ]; then
      theirs=$(assimp_seconds "$file")
      ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
      ratios[$f]+="$ratio "
      printf 'round %d  %-4s import %7.3f s   assimp %7.3f s   ratio %s\n' "$r" "$f" "$ours" "$theirs" "$ratio"
    else
      printf 'round %d  %-4s import %7.3f s\n' "$r" "$f" "$ours"
    fi
  done
done
echo "load after: $(uptime)"
if [ "$have_assimp" = 1 ]; then
  echo "median ratio import / assimp over $rounds rounds:"
  for f in "${formats[@]}"; do
    median=$(echo ${ratios[$f]} | tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    printf '  %-4s %s\n' "$f" "$median"
  done
else
  echo "assimp is not installed (Debian package assimp-utils): import times only."
fi
