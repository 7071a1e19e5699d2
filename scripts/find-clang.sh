#!/usr/bin/env bash
# Prints the C and C++ compilers of the newest clang installed: clang-N and clang++-N of the
# highest N that has both, else plain clang and clang++. Fails, printing nothing, without one.
set -euo pipefail
newest=$(compgen -c clang- | grep -E '^clang-[0-9]+$' | sort -t- -k2 -n -r -u | while read -r cc; do
  if command -v "clang++-${cc#clang-}" >/dev/null; then echo "$cc"; break; fi
done) || true  # none found
if [ -n "$newest" ]; then
  echo "$newest clang++-${newest#clang-}"
elif command -v clang >/dev/null && command -v clang++ >/dev/null; then
  echo "clang clang++"
else
  exit 1
fi
