#!/usr/bin/env bash
# Writes a small synthetic multi-label data file: make_data.sh ROWS CLASSES
# FEATURES PATH. Each row has one to three labels and a dozen features drawn
# near its labels' own feature block, so the classes are learnable; the file
# is the same on every run (fixed seed).
set -euo pipefail
rows=$1 classes=$2 features=$3 path=$4
awk -v rows="$rows" -v K="$classes" -v D="$features" 'BEGIN {
  srand(7)
  for (i = 0; i < rows; i++) {
    n = 1 + int(rand() * 3)
    line = ""
    for (l = 0; l < n; l++) {
      c[l] = int(rand() * rand() * K)
      line = line (l ? "," : "") "c" c[l]
    }
    for (f = 0; f < 12; f++) {
      base = (c[int(rand() * n)] * 37) % D
      idx = 1 + (base + int(rand() * 20)) % D
      line = line " " idx ":" sprintf("%.3f", 0.1 + rand())
    }
    print line
  }
}' > "$path"
