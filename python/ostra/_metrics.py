"""The field's ranking metrics and inverse propensities."""

import numpy as np
import scipy.sparse as sp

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


def _top_labels(estimator, X, k):
    """The k best classes of every row as N x k class indices, and the
    number of classes: from an ostra estimator, a scikit-learn Pipeline
    ending in one (X through its transforms first), or else any estimator
    whose decision_function gives an N x L score matrix."""
    if hasattr(estimator, "predict_topk"):
        labels, _ = estimator.predict_topk(X, k)
        return labels, len(estimator.classes_)
    steps = getattr(estimator, "steps", None)
    if steps:
        for _, step in steps[:-1]:
            if step is not None and step != "passthrough":
                X = step.transform(X)
        return _top_labels(steps[-1][1], X, k)
    S = sp.csr_matrix(estimator.decision_function(X))
    labels = np.full((S.shape[0], k), -1, dtype=np.int32)
    for i in range(S.shape[0]):
        row = slice(S.indptr[i], S.indptr[i + 1])
        order = np.lexsort((S.indices[row], -S.data[row]))[:k]
        labels[i, :len(order)] = S.indices[row][order]
    return labels, S.shape[1]


class _RankingScorer:
    """A scorer (estimator, X, Y) -> a ranking metric at k, for
    scikit-learn's model selection; picklable, so n_jobs works."""

    def __init__(self, metric, k, propensity=None):
        self.metric, self.k, self.propensity = metric, _checks.count(k, "k"), propensity

    def __call__(self, estimator, X, Y):
        labels, width = _top_labels(estimator, X, self.k)
        return metrics(labels, Y, ks=(self.k,), propensity=self.propensity,
                       n_classes=width)[f"{self.metric}@{self.k}"]

    def __repr__(self):
        return f"<ostra scorer {self.metric}@{self.k}>"


def precision_scorer(k=1):
    """A scorer (estimator, X, Y) -> P@k for scikit-learn's model selection,
    e.g. GridSearchCV(OneVsRest(), grid, scoring=ostra.precision_scorer(3));
    the estimator may be a Pipeline ending in a OneVsRest."""
    return _RankingScorer("P", k)


def ndcg_scorer(k=1):
    """A scorer (estimator, X, Y) -> nDCG@k, as precision_scorer."""
    return _RankingScorer("nDCG", k)


def psp_scorer(k, propensity):
    """A scorer (estimator, X, Y) -> PSP@k with the inverse propensities of
    ostra.propensity(Y_train) (one per column of Y), as precision_scorer."""
    q = np.asarray(propensity, dtype=np.float64)
    if q.ndim != 1:
        raise ValueError("propensity must hold one value per class")
    return _RankingScorer("PSP", k, q)
