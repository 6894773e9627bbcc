"""A scikit-learn style estimator over the trainer and the ranking; it
follows scikit-learn's conventions without needing scikit-learn."""

import inspect

import numpy as np

from . import _checks
from ._fit import fit as _fit
from ._metrics import metrics
from ._model import Model, _scores_matrix


class OneVsRest:
    """Sparse linear one-vs-rest classifier for extreme multi-label data.

    Parameters (keywords only; get_params / set_params as in scikit-learn):
      l1: the L1 weight, finite, at least 0 (ostrafit -l).
      C: the cost of each sample, finite, above 0 (ostrafit -c).
      n_jobs: OpenMP threads; None or -1 for every usable CPU, else 1 to
        4096 (or the runtime's limit).
      random_state: None, or an integer from 0 to 2^64 - 1: the seed of
        ostrafit -s, which makes the model independent of n_jobs.
      verbose: 0, or 1 for progress lines on standard error during fit.

    Fitted attributes: model_ (an ostra.Model), classes_ (the column
    indices of Y, int64, in class order), label_names_, n_features_in_.
    Scores and predictions are in Y's column space: column c is class c.
    """

    def __init__(self, *, l1=0.1, C=1.0, n_jobs=None, random_state=None, verbose=0):
        self.l1 = l1
        self.C = C
        self.n_jobs = n_jobs
        self.random_state = random_state
        self.verbose = verbose

    @classmethod
    def _param_names(cls):
        return [p.name for p in inspect.signature(cls.__init__).parameters.values()
                if p.kind == p.KEYWORD_ONLY]

    def get_params(self, deep=True):
        """The constructor's parameters as a dict."""
        return {name: getattr(self, name) for name in self._param_names()}

    def set_params(self, **params):
        """Sets constructor parameters by name; returns self. An unknown
        name raises ValueError."""
        valid = self._param_names()
        for name, value in params.items():
            if name not in valid:
                raise ValueError(f"invalid parameter {name!r} for OneVsRest; "
                                 f"valid ones: {', '.join(valid)}")
            setattr(self, name, value)
        return self

    def __repr__(self):
        default = OneVsRest()
        changed = [f"{n}={getattr(self, n)!r}" for n in self._param_names()
                   if getattr(self, n) != getattr(default, n)]
        return f"OneVsRest({', '.join(changed)})"

    def _threads(self):
        if self.n_jobs is None or (_checks.is_integer(self.n_jobs) and self.n_jobs == -1):
            return 0
        if _checks.is_integer(self.n_jobs) and self.n_jobs == 0:
            raise ValueError("n_jobs must be None, -1 or at least 1, not 0")
        return _checks.threads(self.n_jobs, "n_jobs")

    def fit(self, X, Y, label_names=None):
        """Trains one class per column of Y; returns self.

        X: N x D real matrix (sparse or dense); Y: N x L 0/1 matrix. The
        classes are Y's columns in their order; label_names (one per column)
        name them in the model, by default the column indices. Refusals
        raise ValueError.
        """
        self.model_ = _fit(X, Y, l1=self.l1, cost=self.C, threads=self._threads(),
                           seed=self.random_state, label_names=label_names,
                           verbose=self.verbose)
        self.n_features_in_ = self.model_.n_features
        self.classes_ = np.arange(self.model_.n_classes)
        self.label_names_ = self.model_.label_names
        return self

    def _fitted(self):
        if not hasattr(self, "model_"):
            raise ValueError("this OneVsRest is not fitted yet: call fit(X, Y) first")
        return self.model_

    def decision_function(self, X, top_k=None, threshold=None, allow_extra_features=False):
        """Scores as a float64 CSR N x L matrix in Y's column space.

        Row i holds the top_k best classes of row i (every candidate class
        when top_k is None: the classes with a weight on one of the row's
        features, the bias included) and, with threshold, only those
        scoring at least threshold. The stored entries are the predicted
        classes (a stored score may be 0 or negative). X's columns are
        checked as in Model.predict.
        """
        model = self._fitted()
        if top_k is not None:
            top_k = _checks.count(top_k, "top_k")
        return model._ranked(X, top_k, self._threads(), threshold, allow_extra_features)

    def predict(self, X, top_k=5, threshold=None, allow_extra_features=False):
        """The top_k best classes of every row with their scores, as a
        float64 CSR N x L matrix (decision_function with top_k=5 by
        default)."""
        return self.decision_function(X, top_k=_checks.count(top_k, "top_k"),
                                      threshold=threshold,
                                      allow_extra_features=allow_extra_features)

    def predict_topk(self, X, k=5, threshold=None, allow_extra_features=False):
        """The k best classes and their scores as dense N x k arrays
        (int32 labels padded with -1, float64 scores padded with -inf), as
        Model.predict gives them."""
        return self._fitted().predict(X, k=k, threads=self._threads(), threshold=threshold,
                                      allow_extra_features=allow_extra_features,
                                      class_numbers=True)

    def score(self, X, Y):
        """P@1 of the predictions for X against the 0/1 labels Y (N x L)."""
        model = self._fitted()
        labels, _ = self.predict_topk(X, 1)
        return metrics(labels, Y, ks=(1,), n_classes=model.n_classes)["P@1"]
