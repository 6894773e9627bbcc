"""The trained model as a Python value: loading and saving, building from a
weight matrix, pickling, pruning, inspecting and ranking."""

import numpy as np
import scipy.sparse as sp

from . import _checks, _ostra

class Model:
    """A trained model: the weights of every class on every feature.

    Made by ostra.fit, OneVsRest.fit, Model.load or Model.from_weights.
    Models pickle (through their weights and class names) and compare by
    nothing but identity.
    """

    def __init__(self, compiled):
        if not isinstance(compiled, _ostra.Model):
            raise TypeError("Model(...) wraps a compiled model: make one with ostra.fit, "
                            "Model.load(path) or Model.from_weights(W)")
        self._model = compiled

    @classmethod
    def load(cls, path):
        """Loads a model directory or a readable text model.

        A file that cannot be read raises OSError, a damaged one ValueError;
        the message names the file and the fault.
        """
        return cls(_ostra.Model.load(str(path)))

    @classmethod
    def from_weights(cls, W, label_names=None):
        """A model from a (n_features + 1) x n_classes weight matrix.

        Row 0 holds the biases, row j + 1 the weights of feature column j;
        the stored entries (explicit zeros included) are the model's weights,
        duplicates summed. Refused with ValueError: not a 2-D real matrix,
        fewer than 1 row or 1 column, NaN or infinite weights, label_names
        not one valid name per column (names default to "0", "1", ...).
        """
        W = _checks.csr(W, "W").copy()
        W.sum_duplicates()
        D, K = W.shape
        if D < 1 or K < 1:
            raise ValueError(f"W must have at least 1 row (the bias) and 1 column, not {D} x {K}")
        if K > _checks.INT32_MAX:
            raise ValueError(f"W has too many columns ({K})")
        values = np.ascontiguousarray(W.data, dtype=np.float64)
        if not np.all(np.isfinite(values)):
            raise ValueError("W holds NaN or infinite weights")
        names = _checks.label_names(label_names, K)
        return cls(_ostra.Model.from_weights(values, np.ascontiguousarray(W.indices, np.int32),
                                             np.ascontiguousarray(W.indptr, np.int64),
                                             D, K, [_checks.name_bytes(n) for n in names]))

    def save(self, path):
        """Writes the model directory format (meta and model.0) into path.

        The directory is created when missing (its parent must exist), and
        its lock is taken as ostrafit takes it: while a training run writes
        into it, OSError "model directory ... is in use".
        """
        self._model.save(str(path))

    def __getstate__(self):
        W = self.weights()
        return {"weights": (W.data, W.indices, W.indptr, W.shape),
                "label_names": self.label_names}

    def __setstate__(self, state):
        # Through from_weights and its checks: the compiled half trusts the
        # arrays' shapes, and a state is only as sound as its pickle.
        data, indices, indptr, shape = state["weights"]
        W = sp.csr_matrix((data, indices, indptr), shape=shape)
        self._model = Model.from_weights(W, state["label_names"])._model

    def __repr__(self):
        return (f"<ostra.Model K={self.n_classes} classes, D={self.n_features} features, "
                f"{self.n_weights} weights>")

    @property
    def label_names(self):
        """The class names, in class-index order."""
        return list(self._model.label_names)

    @property
    def label_indices(self):
        """Each class's label index (int32, in class-index order) when every
        class name is a non-negative decimal integer without leading zeros,
        as the classes of a model trained on ostraprep --from xc output (or
        fitted from read_xc) are named; None for any other model. predict
        gives these by default, as ostrapredict -f xc writes them."""
        indices = self._model.label_indices
        return None if indices is None else np.asarray(indices, dtype=np.int32)

    @property
    def n_features(self):
        """The feature columns the model knows (the bias not counted)."""
        return self._model.n_features

    @property
    def n_classes(self):
        """The number of classes K."""
        return self._model.n_classes

    @property
    def n_weights(self):
        """The stored weights, biases included."""
        return self._model.n_weights

    def weights(self):
        """The weights as a (n_features + 1) x n_classes float64 CSR matrix, row 0 the bias."""
        values, indices, indptr = _ostra.weights(self._model)
        return sp.csr_matrix((values, indices, indptr),
                             shape=(self.n_features + 1, self.n_classes))

    def prune(self, threshold):
        """A new model without the weights whose absolute value is below threshold.

        Every bias is kept; prune(0) gives a model that scores as this one.
        threshold must be a finite number of at least 0 (ValueError).
        """
        t = _checks.non_negative_finite(threshold, "threshold")
        return Model(self._model.prune(t))

    def info(self):
        """What the model holds, as ostramodel info reports it: a dict.

        classes, features (D, the bias feature 0 counted: n_features + 1),
        weights (stored, biases included), bias_weights,
        feature_weights (the others), memory_bytes (the loaded model),
        file_bytes (its model file: 12 bytes a weight, 8 a class record),
        weights_per_class (min, median, p90, max of each class's weights
        outside the bias; nearest-rank), classes_per_feature (the same over
        features 1 ..), bias_only_classes (the number of classes with no
        weight outside the bias).
        """
        return self._model.info()

    def _class_index(self, cls):
        if isinstance(cls, str):
            try:
                return self.label_names.index(cls)
            except ValueError:
                raise ValueError(f"no class named {cls!r}") from None
        if not _checks.is_integer(cls) or not 0 <= cls < self.n_classes:
            raise ValueError(f"class must be a name or an index from 0 to "
                             f"{self.n_classes - 1}, not {cls!r}")
        return int(cls)

    def top_features(self, cls, n=20):
        """The n strongest positive and negative features of a class.

        cls is a class index or name. Returns (positive, negative), lists of
        (feature column, weight) with the largest weights first and the most
        negative first; equal weights in ascending column. The bias is not a
        feature here (see weights()[0]), and a stored weight of 0 is in
        neither list. The same lists as ostramodel top.
        """
        c = self._class_index(cls)
        n = _checks.count(n, "n")
        _, positive, negative = self._model.top_features(c, n)
        return list(positive), list(negative)

    def explain(self, x, cls, n=10):
        """Why row x scores as it does for a class: its n largest contributions.

        x is one row (1 x columns matrix or 1-D array, the columns of
        predict; columns beyond the model's features are ignored), cls a
        class index or name. Returns (score, bias, contributions):
        contributions a list of (feature column, x_j * w_j) by absolute
        value, largest first, ties to the lower column, a column written
        twice counting once with its summed contribution (as ostrapredict
        --explain); score = bias + the sum of every contribution (not only
        the n shown), equal to predict's score up to rounding.
        """
        c = self._class_index(cls)
        n = _checks.count(n, "n")
        if isinstance(x, np.ndarray) and x.ndim == 1:
            x = x.reshape(1, -1)
        values, indices, _, shape = _checks.rows(x, "x", finite=True)
        if shape[0] != 1:
            raise ValueError(f"x must be one row, not {shape[0]}")
        parts = self._model.explain(values, indices, c)
        bias, _, _ = self._model.top_features(c, 1)
        score = bias + sum(v for _, v in parts)
        return score, bias, [(int(j), float(v)) for j, v in parts[:n]]

    def _check_columns(self, columns, allow_extra_features):
        if columns < self.n_features:
            raise ValueError(f"X has {columns} columns but the model has {self.n_features} "
                             f"features")
        if columns > self.n_features and not allow_extra_features:
            raise ValueError(f"X has {columns} columns but the model has {self.n_features} "
                             f"features; allow_extra_features=True ignores the others")

    def predict(self, X, k=5, threads=0, threshold=None, allow_extra_features=False,
                class_numbers=False):
        """The k best classes of every row of X and their scores, best first.

        The classes are given as the data set's label indices when the model
        has them (label_indices is not None: the same numbers as
        ostrapredict -f xc, the columns of read_xc's Y), else as class
        numbers 0..n_classes-1 (label_names maps them). class_numbers=True
        gives class numbers always: the columns of read_data's Y read with
        the model's label_names.

        X: N x n_features real matrix (sparse or dense, 0-based columns as in
        fit); NaN and infinite values are refused. A matrix with fewer
        columns than the model's features is refused; one with more is
        refused unless allow_extra_features=True, which ignores the columns
        beyond the model's. k: an integer from 1 to 2^31 - 1, or None for
        every class. threads: the OpenMP threads, an integer from 0 (every
        usable CPU) to the library's limit (4096, or the runtime's when
        lower). threshold: only classes scoring at least threshold are kept,
        at most k of them.

        Returns (labels, scores): int32 and float64 arrays N x k; among equal scores the lower class index comes first,
        and a row with fewer than k candidate classes (the classes with a
        weight on one of its features, the bias included), or fewer above
        the threshold, is padded with -1 and -inf. All refusals raise
        ValueError.
        """
        k = self.n_classes if k is None else _checks.count(k, "k")
        threads = _checks.threads(threads)
        if threshold is not None:
            threshold = _checks.real(threshold, "threshold")
            if threshold != threshold:
                raise ValueError("threshold must be a number, not NaN")
        values, indices, indptr, shape = _checks.rows(X, "X", finite=True)
        self._check_columns(shape[1], allow_extra_features)
        labels, scores = _ostra.predict(self._model, values, indices, indptr, k, threads)
        if threshold is not None:
            below = scores < threshold
            labels[below] = -1
            scores[below] = -np.inf
        if not class_numbers:
            to_label = self._model.label_indices
            if to_label is not None:
                found = labels >= 0
                labels[found] = np.asarray(to_label, dtype=np.int32)[labels[found]]
        return labels, scores
