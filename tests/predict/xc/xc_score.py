#!/usr/bin/env python3
"""An independent scorer in the XC index space: xc_score.py PRED TEST [TRAIN
A B] reads a predictions file in the xc format ("N L", then "l:score ..."
with 0-based label indices) and an XC data file, and prints P@k, nDCG@k,
(PSP@k, PSnDCG@k with TRAIN for the propensities) and R@k for k = 1, 3, 5,
one "name=value" line each with six significant digits."""
import math
import sys


def xc_labels(path):
    with open(path) as f:
        n, _, L = map(int, f.readline().split())
        rows = []
        for line in f:
            first = line.split(" ", 1)[0]
            rows.append(set() if ":" in first or not first.strip() else
                        {int(t) for t in first.split(",") if t})
        assert len(rows) == n
        return rows, L


pred_lines = open(sys.argv[1]).read().split("\n")
n, L = map(int, pred_lines[0].split())
pred = [[int(t.rsplit(":", 1)[0]) for t in line.split()] for line in pred_lines[1:n + 1]]
truth, L_truth = xc_labels(sys.argv[2])
assert L == L_truth and len(pred) == len(truth), (L, L_truth, len(pred), len(truth))
ks = [1, 3, 5]
q = None
if len(sys.argv) > 3:
    train, _ = xc_labels(sys.argv[3])
    A, B = float(sys.argv[4]), float(sys.argv[5])
    M = len(train)
    C = (math.log(M) - 1) * (B + 1) ** A
    count = [0] * L
    for y in train:
        for l in y:
            count[l] += 1
    q = [1 + C * (c + B) ** -A for c in count]

N = len(truth)
out = {}
for k in ks:
    p = nd = r = psp = psp_i = psn = psn_i = 0.0
    for y, ranked in zip(truth, pred):
        if not y:
            continue
        top = ranked[:k]
        hits = [i for i, l in enumerate(top) if l in y]
        p += len(hits)
        dcg = sum(1 / math.log2(i + 2) for i in hits)
        idcg = sum(1 / math.log2(i + 2) for i in range(min(k, len(y))))
        nd += dcg / idcg
        r += len(hits) / len(y)
        if q:
            psp += sum(q[top[i]] for i in hits)
            psn += sum(q[top[i]] / math.log2(i + 2) for i in hits)
            ideal = sorted((q[l] for l in y), reverse=True)[:k]
            psp_i += sum(ideal)
            psn_i += sum(v / math.log2(i + 2) for i, v in enumerate(ideal))
    out[k] = (p / (N * k), nd / N, r / N, psp / psp_i if q else 0, psn / psn_i if q else 0)
names = ["P", "nDCG"] + (["PSP", "PSnDCG"] if q else []) + ["R"]
index = {"P": 0, "nDCG": 1, "R": 2, "PSP": 3, "PSnDCG": 4}
for name in names:
    for k in ks:
        print(f"{name}@{k}={out[k][index[name]]:.6g}")
