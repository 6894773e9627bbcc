"""Extreme multi-label classification with ostra's solver, from numpy and scipy.

Feature columns are 0-based: column j holds feature j + 1 of the data file
format, and the bias (feature 0) is not a column. Label matrices are CSR
matrices of 0/1 (the readers give int32), one column per class in
class-index order.

    X, Y, names = ostra.read_data("train.txt")
    model = ostra.fit(X, Y, label_names=names)
    X_test, Y_test, _ = ostra.read_data("test.txt", names, model.n_features)
    labels, scores = model.predict(X_test, k=5, class_numbers=True)
    ostra.metrics(labels, Y_test, propensity=ostra.propensity(Y, n_classes=Y_test.shape[1]))

or, as a scikit-learn estimator:

    clf = ostra.OneVsRest(l1=0.1, C=1.0, k=5).fit(X, Y)
    P = clf.predict(X_test)                    # 0/1 CSR N x L, each row's 5 best
    S = clf.decision_function(X_test)          # their scores, CSR N x L

Public names: read_data, read_xc, load_transform, Transform, fit, Model,
OneVsRest, metrics, propensity, precision_scorer, ndcg_scorer, psp_scorer,
write_predictions, TfidfL2, max_threads, report (the report page:
ostra.report(model, test, "report.html", train=...), or python3 -m
ostra.report); LABEL_DTYPE is the dtype of the readers' label
matrices (int32); __version__ is the version of the programs built with it.
"""

from . import _ostra
from ._data import LABEL_DTYPE, Transform, load_transform, read_data, read_xc
from ._estimator import OneVsRest
from ._fit import fit
from ._metrics import metrics, ndcg_scorer, precision_scorer, propensity, psp_scorer
from ._model import Model
from ._predictions import write_predictions
from ._prep import TfidfL2

__version__ = _ostra.version()

__all__ = ["read_data", "read_xc", "load_transform", "Transform", "fit", "Model",
           "OneVsRest", "metrics", "propensity", "precision_scorer", "ndcg_scorer",
           "psp_scorer", "write_predictions", "TfidfL2", "max_threads"]


def __getattr__(name):
    # ostra.report (the report page, a callable module) is imported on first
    # use: it loads matplotlib, and python3 -m ostra.report runs it afresh.
    if name == "report":
        import importlib
        return importlib.import_module(".report", __name__)
    raise AttributeError(f"module 'ostra' has no attribute {name!r}")


def max_threads():
    """The most threads fit and predict take: 4096, or the OpenMP runtime's
    limit when lower."""
    return _ostra.max_threads()
