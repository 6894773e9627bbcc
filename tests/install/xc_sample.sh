#!/usr/bin/env bash
# Writes a small learnable data set in the extreme classification
# repository's format: xc_sample.sh ROWS SEED > file. A first line "N D L",
# then one row per line: 0-based labels, 0-based features. 20 classes; each
# row has its class's three signature features, a second label on every
# fourth row, and two noise features.
set -euo pipefail
awk -v rows="$1" -v seed="$2" 'BEGIN {
  srand(seed)
  print rows, 100, 20
  for (i = 0; i < rows; ++i) {
    k = int(rand() * 20)
    labels = k
    if (i % 4 == 0) labels = labels "," (k + 1) % 20
    line = labels
    for (s = 0; s < 3; ++s) line = line " " (3 * k + s) ":" 1 + int(rand() * 3)
    line = line " " 60 + int(rand() * 20) ":1 " 80 + int(rand() * 20) ":1"
    print line
  }
}'
