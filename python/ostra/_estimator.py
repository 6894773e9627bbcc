"""A scikit-learn style estimator over the trainer and the ranking; it
follows scikit-learn's conventions without needing scikit-learn."""

import os

import numpy as np
import scipy.sparse as sp

from . import _checks, _ostra
from ._data import LABEL_DTYPE
from ._fit import fit as _fit
from ._metrics import metrics
from ._model import Model
from ._params import Params

# Rows ranked at once: the dense N x k arrays of a chunk stay near this many
# entries when every class of a row is ranked.
_RANK_ENTRIES = 1 << 22


class _EstimatorsK:
    """The default of top_k and threshold: the estimator's own k or
    threshold."""

    def __repr__(self):
        return "the estimator's"


_OWN = _EstimatorsK()


def _usable_cpus():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _context_jobs():
    """The n_jobs of an enclosing joblib.parallel_backend(...) block, or None."""
    try:
        from joblib.parallel import get_active_backend
    except ImportError:
        return None
    try:
        _, n_jobs = get_active_backend()
    except Exception:  # an unknown joblib: its own default, 1
        return None
    return n_jobs


def _threads_of_jobs(n_jobs):
    """OpenMP threads for n_jobs, scikit-learn's rule: None is 1 unless a
    joblib context says otherwise, -1 every usable CPU, -2 all but one (-n
    all but n - 1, at least 1), n > 0 that many."""
    if n_jobs is None:
        n_jobs = _context_jobs()
        if n_jobs is None:
            return 1
    limit = _ostra.max_threads()
    if not _checks.is_integer(n_jobs) or n_jobs == 0 or not -limit <= n_jobs <= limit:
        raise ValueError(f"n_jobs must be None or a non-zero integer from -{limit} to {limit} "
                         f"(-1 every usable CPU, -2 all but one), not {n_jobs!r}")
    if n_jobs == -1:
        return 0
    if n_jobs < 0:
        return max(1, _usable_cpus() + 1 + int(n_jobs))
    return int(n_jobs)


def _seed_of(random_state):
    """ostrafit -s's seed of a random_state: None, an integer from 0 to
    2^64 - 1, or a numpy RandomState / Generator (a seed drawn from it)."""
    if isinstance(random_state, np.random.RandomState):
        return int(random_state.randint(np.iinfo(np.int64).max, dtype=np.int64))
    if isinstance(random_state, np.random.Generator):
        return int(random_state.integers(np.iinfo(np.int64).max))
    if random_state is None or _checks.is_integer(random_state):
        return _checks.seed(random_state, "random_state")
    raise ValueError(f"random_state must be None, an integer from 0 to 2^64 - 1 or a "
                     f"numpy RandomState, not {random_state!r}")


class OneVsRest(Params):
    """Sparse linear one-vs-rest classifier for extreme multi-label data.

    Parameters (keywords only; get_params / set_params as in scikit-learn):
      l1: the L1 weight, finite, at least 0 (ostrafit -l).
      C: the cost of each sample, finite, above 0 (ostrafit -c).
      k: the classes predict marks in each row, and decision_function
        scores, by default (5).
      threshold: None, or a number: only classes scoring at least it are
        predicted (at most k of them).
      n_jobs: OpenMP threads, scikit-learn's rule: None is 1 unless a
        joblib context says otherwise, -1 every usable CPU, -2 all but one,
        n > 0 that many (up to ostra.max_threads()).
      random_state: None, an integer from 0 to 2^64 - 1 (the seed of
        ostrafit -s, which makes the model independent of n_jobs), or a
        numpy RandomState, from which each fit draws a seed.
      verbose: 0, or 1 for progress lines on standard error during fit.

    Fitted attributes: model_ (an ostra.Model), classes_ (the column
    indices of Y, int64), label_names_, n_features_in_. Scores and
    predictions are in Y's column space: column c is class c.
    """

    _estimator_type = "classifier"

    def __init__(self, *, l1=0.1, C=1.0, k=5, threshold=None, n_jobs=None, random_state=None,
                 verbose=0):
        self.l1 = l1
        self.C = C
        self.k = k
        self.threshold = threshold
        self.n_jobs = n_jobs
        self.random_state = random_state
        self.verbose = verbose

    def _more_tags(self):
        return {"multilabel": True, "requires_y": True}

    def _threads(self):
        return _threads_of_jobs(self.n_jobs)

    def fit(self, X, Y, label_names=None, sample_weight=None):
        """Trains one class per column of Y; returns self.

        X: N x D real matrix (sparse or dense); Y: N x L 0/1 matrix. The
        classes are Y's columns in their order; label_names (one per column)
        name them in the model, by default the column indices. Refusals
        raise ValueError; sample_weight raises TypeError, as the solver
        weighs every instance alike (C is the cost of each).
        """
        if sample_weight is not None:
            raise TypeError("OneVsRest.fit takes no sample_weight: the solver gives every "
                            "instance the same cost C")
        threads = self._threads()
        seed = _seed_of(self.random_state)
        self._check_k()
        model = _fit(X, Y, l1=self.l1, cost=self.C, threads=threads, seed=seed,
                     label_names=label_names, verbose=self.verbose)
        self._wrap(model, None, model.n_classes)
        return self

    @classmethod
    def from_model(cls, model, n_labels=None, **params):
        """A fitted estimator around a loaded ostra.Model (params: the
        constructor's, for k, threshold and n_jobs).

        A model whose classes are label indices (Model.label_indices) works
        in the data set's label space: column l is label l, the columns of
        read_xc's Y, n_labels of them (default: the largest index + 1, or
        give the data set's L). Any other model works in its class numbers,
        n_classes columns.
        """
        if not isinstance(model, Model):
            raise ValueError(f"model must be an ostra.Model, not {type(model).__name__}")
        est = cls(**params)
        columns = model.label_indices
        if columns is None:
            width = model.n_classes
            if n_labels is not None and n_labels != width:
                raise ValueError(f"n_labels {n_labels!r}: the model's classes are not label "
                                 f"indices, its columns are its {width} classes")
        else:
            needed = int(columns.max()) + 1 if columns.size else 0
            width = needed if n_labels is None else _checks.count(n_labels, "n_labels", low=0)
            if width < needed:
                raise ValueError(f"n_labels {width} is below the model's label index "
                                 f"{needed - 1} + 1")
            if columns.tolist() == list(range(width)):
                columns = None
        est._wrap(model, columns, width)
        return est

    def _wrap(self, model, columns, width):
        self.model_ = model
        self.class_columns_ = columns
        self.n_features_in_ = model.n_features
        self.classes_ = np.arange(width)
        self.label_names_ = model.label_names

    def _fitted(self):
        if not hasattr(self, "model_"):
            raise ValueError("this OneVsRest is not fitted yet: call fit(X, Y) first")
        return self.model_

    def _check_k(self):
        return _checks.count(self.k, "k")

    def _ranking(self, X, top_k, threshold, allow_extra_features):
        """The top_k classes and scores of every row in Y's columns, as
        dense arrays (-1 / -inf padded); every candidate for top_k None."""
        model = self._fitted()
        top_k = self._check_k() if top_k is _OWN else top_k
        top_k = model.n_classes if top_k is None else min(_checks.count(top_k, "top_k"),
                                                          model.n_classes)
        threshold = self.threshold if threshold is _OWN else threshold
        labels, scores = model.predict(X, k=top_k, threads=self._threads(),
                                       threshold=threshold,
                                       allow_extra_features=allow_extra_features,
                                       class_numbers=True)
        if self.class_columns_ is not None:
            found = labels >= 0
            labels[found] = self.class_columns_[labels[found]]
        return labels, scores

    def _sparse(self, X, top_k, threshold, allow_extra_features, indicator):
        """The ranking as a CSR N x L matrix, in row chunks when every class
        is ranked: scores, or 1 at each predicted class (indicator)."""
        self._fitted()
        X = _checks.csr(X, "X")
        width = len(self.classes_)
        rows = max(X.shape[0], 1)
        every = max(1, self.model_.n_classes)
        chunk = rows if top_k is not None else max(1, _RANK_ENTRIES // every)
        parts = []
        for start in range(0, rows, chunk):
            labels, scores = self._ranking(X[start:start + chunk], top_k, threshold,
                                           allow_extra_features)
            found = labels >= 0
            indptr = np.concatenate([[0], np.cumsum(found.sum(axis=1))]).astype(np.int64)
            values = np.ones(indptr[-1], dtype=LABEL_DTYPE) if indicator else scores[found]
            parts.append(sp.csr_matrix((values, labels[found], indptr),
                                       shape=(labels.shape[0], width)))
        return parts[0] if len(parts) == 1 else sp.vstack(parts, format="csr")

    def decision_function(self, X, top_k=_OWN, threshold=_OWN, allow_extra_features=False):
        """Scores as a float64 CSR N x L matrix in Y's column space.

        Row i holds its top_k best classes (by default the estimator's k,
        so memory is bounded by N x k; None for every candidate class: the
        classes with a weight on one of the row's features, the bias
        included) and, with threshold (by default the estimator's), only
        those scoring at least it. The stored entries are the ranked
        classes (a stored score may be 0 or negative). X's columns are
        checked as in Model.predict.
        """
        return self._sparse(X, top_k, threshold, allow_extra_features, indicator=False)

    def predict(self, X, top_k=_OWN, threshold=_OWN, allow_extra_features=False):
        """The 0/1 indicator matrix (int32 CSR N x L) of each row's
        predicted classes: the classes decision_function stores, with the
        same top_k and threshold rule."""
        return self._sparse(X, top_k, threshold, allow_extra_features, indicator=True)

    def predict_topk(self, X, k=_OWN, threshold=_OWN, allow_extra_features=False):
        """The k best classes (by default the estimator's k) and their
        scores as dense N x k arrays in Y's columns (int32 labels padded
        with -1, float64 scores padded with -inf), as Model.predict gives
        them."""
        return self._ranking(X, k, threshold, allow_extra_features)

    @property
    def predict_proba(self):
        raise AttributeError("OneVsRest has no predict_proba: it minimises a squared hinge "
                             "loss, so its scores are margins, not probabilities; use "
                             "decision_function")

    def score(self, X, Y):
        """P@1 of the predictions for X against the 0/1 labels Y (N x L)."""
        self._fitted()
        labels, _ = self._ranking(X, 1, self.threshold, False)
        return metrics(labels, Y, ks=(1,), n_classes=len(self.classes_))["P@1"]
