#!/usr/bin/env python3
"""Writes a small data set in the repository's XC form into a folder:
train.xc and test.xc (one-file form: header "N D L", then 0-based
"l1,l2 j:v ..."), test.X and test.Y (the two-file form of test.xc),
label_names.txt and feature_names.txt. The test part holds labels the
training part lacks (L - 2 and L - 1) and an instance without labels; L is
larger than the number of classes trained. Same files on every run."""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(11)
D, L, seen = 40, 12, 10  # labels seen in training: 0..seen-1


def instance(labels):
    feats = {}
    for l in labels:
        for _ in range(4):
            j = (l * 3 + rng.randrange(6)) % D
            feats[j] = round(0.2 + rng.random(), 3)
    for _ in range(2):
        feats[rng.randrange(D)] = round(rng.random(), 3)
    return sorted(feats.items())


def labels_of(pool, empty_ok):
    n = rng.randrange(0 if empty_ok else 1, 3)
    return sorted({rng.choice(pool) for _ in range(n)})


train = [labels_of(range(seen), False) for _ in range(120)]
test = [labels_of(range(seen), False) for _ in range(30)]
test[3] = []             # no label
test[5] = [L - 1]        # only a label the training part lacks
test[8] = [1, L - 2]
rows_train = [(y, instance(y)) for y in train]
rows_test = [(y, instance([l % seen for l in y] or [4])) for y in test]


def write_one_file(path, rows):
    with open(path, "w") as f:
        f.write(f"{len(rows)} {D} {L}\n")
        for y, x in rows:
            f.write(",".join(map(str, y)) + " " + " ".join(f"{j}:{v}" for j, v in x) + "\n")


write_one_file(os.path.join(out, "train.xc"), rows_train)
write_one_file(os.path.join(out, "test.xc"), rows_test)
with open(os.path.join(out, "test.X"), "w") as f:
    f.write(f"{len(rows_test)} {D}\n")
    for _, x in rows_test:
        f.write(" ".join(f"{j}:{v}" for j, v in x) + "\n")
with open(os.path.join(out, "test.Y"), "w") as f:
    f.write(f"{len(rows_test)} {L}\n")
    for y, _ in rows_test:
        f.write(" ".join(f"{l}:1" for l in y) + "\n")
with open(os.path.join(out, "label_names.txt"), "w") as f:
    f.write("".join(f"label-{l}\n" for l in range(L)))
with open(os.path.join(out, "feature_names.txt"), "w") as f:
    f.write("".join(f"word{j}\n" for j in range(D)))
