"""Extreme multi-label classification with ostra's solver, from numpy and scipy.

Feature columns are 0-based: column j holds feature j + 1 of the data file
format, and the bias (feature 0) is not a column. Label matrices are CSR
matrices of 0/1, one column per class in class-index order.

    X, Y, names = ostra.read_data("train.txt")
    model = ostra.fit(X, Y, label_names=names)
    labels, scores = model.predict(X_test, k=5)
    ostra.metrics(labels, Y_test, propensity=ostra.propensity(Y))
"""

import math
import warnings

import numpy as np
import scipy.sparse as sp

from . import _ostra

__all__ = ["read_data", "fit", "metrics", "propensity", "Model"]


def read_data(path, label_names=None):
    """Reads a data file: (X, Y, label_names), as the programs read it.

    X is an N x (D-1) float64 CSR matrix, Y an N x K CSR matrix of 0/1, and
    label_names the K class names in class-index order: by first appearance
    in the file, after the names given as label_names (a model's, so that a
    test file's columns are the model's classes), which keep their indices.
    A file that cannot be read raises OSError, a bad line ValueError; the
    message names the file and the line.
    """
    known = [] if label_names is None else [str(n) for n in label_names]
    values, indices, indptr, n, columns, y_indices, y_indptr, names = _ostra.read_data(
        str(path), known)
    X = sp.csr_matrix((values, indices, indptr), shape=(n, columns))
    Y = sp.csr_matrix((np.ones(len(y_indices)), y_indices, y_indptr), shape=(n, len(names)))
    return X, Y, names


def _rows(X, name):
    """The CSR arrays of a matrix of real values, in the types the library takes."""
    if isinstance(X, np.ndarray) or sp.issparse(X):
        if X.ndim != 2:
            raise ValueError(f"{name} must be a 2-D matrix, not {X.ndim}-D")
        if not (np.issubdtype(X.dtype, np.floating) or np.issubdtype(X.dtype, np.integer)
                or X.dtype == np.bool_):
            raise ValueError(f"{name} must hold real numbers, not {X.dtype}")
        X = sp.csr_matrix(X)
        # Hand-made CSR arrays are not checked by scipy itself; the library
        # indexes with them.
        X.check_format(full_check=True)
    else:
        raise ValueError(f"{name} must be a scipy sparse matrix or a numpy array, "
                         f"not {type(X).__name__}")
    if X.shape[1] > np.iinfo(np.int32).max - 1:
        raise ValueError(f"{name} has too many columns ({X.shape[1]})")
    return (np.ascontiguousarray(X.data, dtype=np.float64),
            np.ascontiguousarray(X.indices, dtype=np.int32),
            np.ascontiguousarray(X.indptr, dtype=np.int64), X.shape)


def _label_rows(Y, name):
    """The CSR arrays of a 0/1 label matrix, each class once per row."""
    _, _, _, shape = _rows(Y, name)
    Y = sp.csr_matrix(Y, copy=True)
    Y.sum_duplicates()
    Y.eliminate_zeros()
    if Y.nnz and not np.all(Y.data == 1):
        raise ValueError(f"{name} must hold only 0 and 1")
    return (np.ascontiguousarray(Y.indices, dtype=np.int32),
            np.ascontiguousarray(Y.indptr, dtype=np.int64), shape)


class Model:
    """A trained model: the weights of every class on every feature."""

    def __init__(self, compiled):
        self._model = compiled

    @classmethod
    def load(cls, path):
        """Loads a model directory or a readable text model (OSError, ValueError)."""
        return cls(_ostra.Model.load(str(path)))

    def save(self, path):
        """Writes the model directory format, which ostrascore loads."""
        self._model.save(str(path))

    @property
    def label_names(self):
        return list(self._model.label_names)

    @property
    def n_features(self):
        """The feature columns the model knows (the bias not counted)."""
        return self._model.n_features

    @property
    def n_classes(self):
        return self._model.n_classes

    def weights(self):
        """The weights as a (n_features + 1) x n_classes CSR matrix, row 0 the bias."""
        values, indices, indptr = _ostra.weights(self._model)
        return sp.csr_matrix((values, indices, indptr),
                             shape=(self.n_features + 1, self.n_classes))

    def predict(self, X, k=5, threads=0):
        """The k best classes of every row of X and their scores, best first.

        Returns (labels, scores), int32 and float64 arrays N x k; among equal
        scores the lower class index comes first, and a row with fewer than k
        candidate classes is padded with -1 and -inf. Columns beyond the
        model's features are ignored.
        """
        if not _is_integer(k) or k < 1:
            raise ValueError(f"k must be an integer of at least 1, not {k!r}")
        values, indices, indptr, _ = _rows(X, "X")
        return _ostra.predict(self._model, values, indices, indptr, int(k), int(threads))


def fit(X, Y, l1=0.1, cost=1.0, threads=0, seed=None, label_names=None):
    """Trains every class in this process with the solver ostrafit uses.

    X: N x (D-1) features (0-based columns); Y: N x K labels of 0/1. l1 is
    the L1 weight (ostrafit -l), cost the cost of each sample (-c), threads
    the OpenMP threads (0: every CPU the process may use). With seed (an
    integer from 0 to 2^64 - 1, ostrafit -s) every class's weights are those
    of ostrafit -s seed on the same data, whatever the threads of either;
    without it they depend on the thread count, as ostrafit's do. label_names
    name the classes in the model (default "0", "1", ...). Ctrl-C stops the
    training between classes with KeyboardInterrupt. Instances whose squared
    norm is not a finite number are left out with a RuntimeWarning.
    """
    values, indices, indptr, x_shape = _rows(X, "X")
    y_indices, y_indptr, y_shape = _label_rows(Y, "Y")
    if x_shape[0] != y_shape[0]:
        raise ValueError(f"X has {x_shape[0]} rows but Y has {y_shape[0]}")
    if label_names is None:
        label_names = [str(c) for c in range(y_shape[1])]
    label_names = [str(n) for n in label_names]
    if len(label_names) != y_shape[1]:
        raise ValueError(f"{len(label_names)} label names for {y_shape[1]} classes")
    for n in label_names:
        # Names are words of the model files and label tokens of data files:
        # the reader's rule decides.
        if not _ostra.is_label_name(n):
            raise ValueError(f"label name {n!r} is empty or holds a blank (space, tab, CR, "
                             f"vertical tab, form feed, newline), ',', ':' or NUL")
    l1, cost = _real(l1, "l1"), _real(cost, "cost")
    # The solver divides by 2 cost and soft-thresholds by l1: other values
    # can only give a wrong model.
    if not (math.isfinite(cost) and cost > 0):
        raise ValueError(f"cost must be a finite number above 0, not {cost!r}")
    if not (math.isfinite(l1) and l1 >= 0):
        raise ValueError(f"l1 must be a finite number of at least 0, not {l1!r}")
    if not _is_integer(threads) or threads < 0:
        raise ValueError(f"threads must be 0 or more, not {threads!r}")
    if seed is not None and (not _is_integer(seed) or not 0 <= seed <= np.iinfo(np.uint64).max):
        raise ValueError(f"seed must be an integer from 0 to 2^64 - 1, not {seed!r}")
    model, warning = _ostra.fit(values, indices, indptr, x_shape[1], y_indices, y_indptr,
                                label_names, l1, cost, int(threads),
                                None if seed is None else int(seed))
    if warning:
        warnings.warn(warning.strip(), RuntimeWarning, stacklevel=2)
    return Model(model)


def _is_integer(value):
    return isinstance(value, (int, np.integer)) and not isinstance(value, (bool, np.bool_))


def _real(value, name):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a real number, not {value!r}") from None


def propensity(Y_train, a=0.55, b=1.5, n_classes=None):
    """The inverse propensities 1/p_l of the classes of the training labels.

    p_l = 1 / (1 + C (N_l + b)^-a), C = (ln N - 1)(b + 1)^a, with N the rows
    of Y_train and N_l the rows carrying class l. n_classes (default: Y_train's
    columns) may add classes beyond Y_train's, with N_l = 0.
    """
    y_indices, y_indptr, shape = _label_rows(Y_train, "Y_train")
    if shape[0] < 1:
        raise ValueError("Y_train has no rows")
    width = shape[1] if n_classes is None else int(n_classes)
    if width < shape[1]:
        raise ValueError(f"n_classes {width} is below Y_train's {shape[1]} columns")
    counts = np.bincount(y_indices, minlength=width).astype(np.int64)
    return np.asarray(_ostra.inverse_propensity(counts.tolist(), shape[0], float(a), float(b)))


def metrics(labels, Y, ks=(1, 3, 5), propensity=None):
    """P@k, nDCG@k and R@k (and PSP@k, PSnDCG@k with inverse propensities).

    labels: N x w class indices, best first (-1 for none), as predict gives
    them; Y: N x K true labels of 0/1; every k in ks at most w. Returns a dict
    {"P@1": ..., "nDCG@1": ..., "R@1": ..., "PSP@1": ..., "PSnDCG@1": ...}.
    """
    labels = np.asarray(labels)
    if labels.ndim != 2 or not np.issubdtype(labels.dtype, np.integer):
        raise ValueError("labels must be a 2-D array of class indices")
    y_indices, y_indptr, shape = _label_rows(Y, "Y")
    if shape[0] != labels.shape[0]:
        raise ValueError(f"labels has {labels.shape[0]} rows but Y has {shape[0]}")
    ks = [int(k) for k in ks]
    for k in ks:
        if k < 1 or k > labels.shape[1]:
            raise ValueError(f"cut-off {k} outside 1..{labels.shape[1]}")
    q = []
    if propensity is not None:
        q = np.asarray(propensity, dtype=np.float64)
        if q.ndim != 1 or len(q) != shape[1]:
            raise ValueError(f"propensity must hold one value per class ({shape[1]})")
        q = q.tolist()
    return dict(_ostra.metrics(np.ascontiguousarray(labels, dtype=np.int32), y_indices,
                               y_indptr, ks, q))
