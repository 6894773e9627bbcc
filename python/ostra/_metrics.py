"""The field's ranking metrics and inverse propensities."""

import numpy as np

from . import _checks, _ostra


def propensity(Y_train, a=0.55, b=1.5, n_classes=None):
    """The inverse propensities 1/p_l of the classes of the training labels.

    p_l = 1 / (1 + C (N_l + b)^-a), C = (ln N - 1)(b + 1)^a, with N the rows
    of Y_train and N_l the rows carrying class l. n_classes (default: Y_train's
    columns) may add classes beyond Y_train's, with N_l = 0. Returns a
    float64 array of n_classes values.
    """
    y_indices, y_indptr, shape = _checks.label_rows(Y_train, "Y_train")
    if shape[0] < 1:
        raise ValueError("Y_train has no rows")
    width = shape[1] if n_classes is None else _checks.count(n_classes, "n_classes", low=0)
    if width < shape[1]:
        raise ValueError(f"n_classes {width} is below Y_train's {shape[1]} columns")
    counts = np.bincount(y_indices, minlength=width).astype(np.int64)
    return np.asarray(_ostra.inverse_propensity(counts.tolist(), shape[0], float(a), float(b)))


def metrics(labels, Y, ks=(1, 3, 5), propensity=None, n_classes=None):
    """P@k, nDCG@k and R@k (and PSP@k, PSnDCG@k with inverse propensities).

    labels: N x w class indices, best first (-1 for none), as predict gives
    them; Y: N x K true labels of 0/1 in the same class space (column c is
    class c); every k in ks at most w. n_classes (a model's n_classes) makes
    a Y of another width a ValueError; a predicted class at or beyond Y's
    columns is refused too, as it shows the two are not in one space.
    Returns a dict {"P@1": ..., "nDCG@1": ..., "R@1": ..., "PSP@1": ...,
    "PSnDCG@1": ...}.
    """
    labels = np.asarray(labels)
    if labels.ndim != 2 or not np.issubdtype(labels.dtype, np.integer):
        raise ValueError("labels must be a 2-D array of class indices")
    y_indices, y_indptr, shape = _checks.label_rows(Y, "Y")
    if shape[0] != labels.shape[0]:
        raise ValueError(f"labels has {labels.shape[0]} rows but Y has {shape[0]}")
    if n_classes is not None and shape[1] != n_classes:
        raise ValueError(f"Y has {shape[1]} columns but the model has {n_classes} classes")
    if labels.size and labels.min() < -1:
        # Narrowed to the binding's 32 bits, such a value could wrap onto a
        # real class and count as a hit.
        raise ValueError(f"labels holds {labels.min()}: class indices are 0 or more, -1 for none")
    if labels.size and labels.max() >= shape[1]:
        raise ValueError(f"labels names class {labels.max()} but Y has only {shape[1]} "
                         f"columns: predictions and labels are not in one class space")
    ks = [_checks.count(k, "cut-off") for k in ks]
    for k in ks:
        if k > labels.shape[1]:
            raise ValueError(f"cut-off {k} outside 1..{labels.shape[1]}")
    q = []
    if propensity is not None:
        q = np.asarray(propensity, dtype=np.float64)
        if q.ndim != 1 or len(q) != shape[1]:
            raise ValueError(f"propensity must hold one value per class ({shape[1]})")
        bad = ~(np.isfinite(q) & (q > 0))
        if bad.any():
            c = int(np.flatnonzero(bad)[0])
            raise ValueError(f"propensity of class {c} is {q[c]}: inverse propensities are "
                             f"finite positive numbers ({int(bad.sum())} such values)")
        q = q.tolist()
    return dict(_ostra.metrics(np.ascontiguousarray(labels, dtype=np.int32), y_indices,
                               y_indptr, ks, q))


def precision_scorer(k=1):
    """A scorer (estimator, X, Y) -> P@k for scikit-learn's model selection,
    e.g. GridSearchCV(OneVsRest(), grid, scoring=ostra.precision_scorer(3))."""
    k = _checks.count(k, "k")

    def score(estimator, X, Y):
        labels, _ = estimator.predict_topk(X, k)
        return metrics(labels, Y, ks=(k,), n_classes=len(estimator.classes_))[f"P@{k}"]

    score.__doc__ = f"P@{k} of estimator.predict_topk(X, {k}) against Y."
    return score
