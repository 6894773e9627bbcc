"""Training in this process, with progress lines on request."""

import sys
import time
import warnings

import numpy as np

from . import _checks, _ostra
from ._model import Model


class _Progress:
    """Progress lines on standard error: classes done / total, rate,
    elapsed and left, then a closing summary."""

    every = 3.0  # seconds between lines

    def __init__(self, total):
        self.total = total
        self.start = time.monotonic()

    def __call__(self, done, total, elapsed):
        rate = done / elapsed if elapsed > 0 else 0.0
        left = f"{(total - done) / rate:.1f} s left" if rate > 0 else "time left unknown"
        print(f"ostra: {done}/{total} classes, {rate:.1f} classes/s, {elapsed:.1f} s elapsed, "
              f"{left}", file=sys.stderr, flush=True)

    def summary(self, model):
        elapsed = time.monotonic() - self.start
        size = model.info()["file_bytes"]
        print(f"ostra: trained {model.n_classes} classes in {elapsed:.1f} s: "
              f"{model.n_weights} weights, {size / 1e6:.2f} MB", file=sys.stderr, flush=True)


def _appearance_order(Y):
    """Y's columns by first appearance, row after row in each row's stored
    order, then the columns no row carries: the order in which ostrafit
    numbers the classes of the same rows written to a data file."""
    stored = Y.indices[Y.data != 0]
    _, first = np.unique(stored, return_index=True)
    seen = stored[np.sort(first)]
    unseen = np.setdiff1d(np.arange(Y.shape[1]), seen, assume_unique=True)
    return np.concatenate([seen, unseen]).astype(np.int64).tolist()


def fit(X, Y, l1=0.1, cost=1.0, threads=0, seed=None, label_names=None, verbose=0):
    """Trains every class in this process with the solver ostrafit uses.

    X: N x (D-1) real matrix of features (sparse or dense, 0-based columns);
    Y: N x K matrix of 0/1 labels (any real or bool dtype), column c being
    class c: the model keeps Y's column order as its class order. l1 is the
    L1 weight (ostrafit -l, finite, at least 0), cost the cost of each sample
    (-c, finite, above 0), threads the OpenMP threads (an integer from 0,
    every CPU the process may use, to 4096 or the runtime's limit). With
    seed (an integer from 0 to 2^64 - 1, ostrafit -s) every class's weights
    are those of ostrafit -s seed on the same rows written to a data file
    (or ostraprep --from xc of read_xc's file whose lines list their labels
    in rising order), whatever the threads of either and whatever the order
    of Y's columns; without it they depend on the thread count, as
    ostrafit's do.
    label_names name the classes in the model (default "0", "1", ..., the
    column indices; each name once, no blank, ',', ':' or NUL). verbose=1
    prints a progress line every few seconds on standard error and a
    summary at the end. Ctrl-C stops the training between classes with
    KeyboardInterrupt. NaN and infinite values in X are refused; instances
    whose squared norm is not a finite number (values near 1e200) are left
    out with a RuntimeWarning. Every refused argument raises ValueError.
    """
    values, indices, indptr, x_shape = _checks.rows(X, "X", finite=True)
    Y = _checks.csr(Y, "Y")
    order = _appearance_order(Y)
    y_indices, y_indptr, y_shape = _checks.label_rows(Y, "Y")
    if x_shape[0] != y_shape[0]:
        raise ValueError(f"X has {x_shape[0]} rows but Y has {y_shape[0]}")
    label_names = _checks.label_names(label_names, y_shape[1])
    # The solver divides by 2 cost and soft-thresholds by l1: other values
    # can only give a wrong model.
    cost = _checks.positive_finite(cost, "cost")
    l1 = _checks.non_negative_finite(l1, "l1")
    threads = _checks.threads(threads)
    seed = _checks.seed(seed)
    if not _checks.is_integer(verbose) or verbose < 0:
        raise ValueError(f"verbose must be an integer of at least 0, not {verbose!r}")
    progress = _Progress(y_shape[1]) if verbose else None
    compiled, warning = _ostra.fit(values, indices, indptr, x_shape[1], y_indices, y_indptr,
                                   [_checks.name_bytes(n) for n in label_names], order,
                                   l1, cost, threads, seed, progress,
                                   _Progress.every)
    if warning:
        warnings.warn(warning.strip(), RuntimeWarning, stacklevel=2)
    model = Model(compiled)
    if progress is not None:
        progress.summary(model)
    return model
