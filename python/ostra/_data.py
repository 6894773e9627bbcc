"""Reading data sets: our data format, the repository's XC form, and
ostraprep's saved transforms."""

import warnings

import numpy as np
import scipy.sparse as sp

from . import _checks, _ostra

#: The dtype of the label matrices the readers return: 0/1 as int32.
LABEL_DTYPE = np.int32


def _labels(y_indices, y_indptr, n, width):
    return sp.csr_matrix((np.ones(len(y_indices), dtype=LABEL_DTYPE), y_indices, y_indptr),
                         shape=(n, width))


def read_data(path, label_names=None, n_features=None):
    """Reads a data file in our format: (X, Y, label_names), as the programs read it.

    X is an N x (D-1) float64 CSR matrix (column j holds feature j + 1), Y an
    N x K CSR matrix of 0/1 of dtype int32, and label_names the K class names
    in class-index order: by first appearance in the file, after the names
    given as label_names (a model's, so that a test file's columns are the
    model's classes), which keep their indices. n_features (a model's) makes
    X at least that wide, so that a test file whose largest feature is below
    the model's still has the model's columns. A file that cannot be read
    raises OSError, a bad line ValueError; the message names the file and the
    line. Numbers are read as the programs read them, as far as they go
    ("2x:1" as 2:1, "2:2:9" as 2:2), with one UserWarning naming the first
    such token and their count. A label name given twice in label_names is
    refused. Bytes of a name that are not UTF-8 are kept as lone surrogates
    (Python's surrogateescape), so that the name writes back as it was
    read.
    """
    known = [] if label_names is None else [_checks.name_bytes(str(n)) for n in label_names]
    values, indices, indptr, n, columns, y_indices, y_indptr, names, notes = _ostra.read_data(
        str(path), known)
    for note in notes:
        warnings.warn(note, stacklevel=2)
    if n_features is not None:
        columns = max(columns, _checks.count(n_features, "n_features", low=0))
    X = sp.csr_matrix((values, indices, indptr), shape=(n, columns))
    return X, _labels(y_indices, y_indptr, n, len(names)), names


def read_xc(path, labels=None):
    """Reads a data set in the repository's XC form: (X, Y) in the file's own indices.

    The file starts with the header "N D L", then N lines "l1,l2 f:v f:v"
    with 0-based label and feature indices; with labels (a second path) the
    two-file form is read: path holds "N D" and the feature lines, labels
    "N L" and lines of l:v. X is an N x D float64 CSR matrix (column j is
    the file's feature j), Y an N x L CSR matrix of 0/1 of dtype int32
    (column l is the file's label l), with D and L from the headers. The
    same rules and messages as ostraprep --from xc apply (OSError for a file
    that cannot be read, ValueError naming the file and line otherwise).
    """
    values, indices, indptr, n, columns, y_indices, y_indptr, width = _ostra.read_xc(
        str(path), "" if labels is None else str(labels))
    X = sp.csr_matrix((values, indices, indptr), shape=(n, columns))
    return X, _labels(y_indices, y_indptr, n, width)


class Transform:
    """An ostraprep transform (tf-idf and/or L2 normalisation of rows), as
    ostraprep --save wrote it. Use load_transform to read one."""

    def __init__(self, compiled):
        if not isinstance(compiled, _ostra.Transform):
            raise TypeError("use ostra.load_transform(path) to make a Transform")
        self._transform = compiled

    @property
    def tfidf(self):
        """Whether rows are multiplied by the features' idf."""
        return self._transform.tfidf

    @property
    def l2(self):
        """Whether rows are divided by their L2 norm (after tf-idf)."""
        return self._transform.l2

    @property
    def n_features(self):
        """The feature columns of the fitted data (the transform file's
        features - 1); None for a file of the first version, which does not
        say."""
        features = self._transform.features
        return features - 1 if features > 0 else None

    def save(self, path):
        """Writes the transform file, as ostraprep --save does (OSError)."""
        self._transform.save(str(path))

    def __getstate__(self):
        return {"transform": self._transform.__getstate__()}

    def __setstate__(self, state):
        compiled = _ostra.Transform.__new__(_ostra.Transform)
        compiled.__setstate__(state["transform"])
        self._transform = compiled

    def apply(self, X):
        """X transformed as ostraprep --apply transforms the lines of a file,
        bit for bit: a new float64 CSR matrix of X's shape and structure.

        Column j is feature j + 1 of our format, which for data read with
        read_xc is the file's feature j as ostraprep --from xc numbers it.
        A matrix wider than the fitted data (n_features) is refused.
        """
        X = _checks.csr(X, "X")
        fitted = self.n_features
        if fitted is not None and X.shape[1] > fitted:
            raise ValueError(f"X has {X.shape[1]} columns but the transform was fitted on "
                             f"{fitted}; ostraprep --apply drops the features beyond them, "
                             f"as X[:, :{fitted}] does")
        values = _ostra.Transform.apply(
            self._transform, np.ascontiguousarray(X.data, dtype=np.float64),
            np.ascontiguousarray(X.indices, dtype=np.int32),
            np.ascontiguousarray(X.indptr, dtype=np.int64))
        return sp.csr_matrix((values, X.indices.copy(), X.indptr.copy()), shape=X.shape)

    def __repr__(self):
        steps = [s for s, on in (("tfidf", self.tfidf), ("l2", self.l2)) if on] or ["none"]
        return f"<ostra.Transform steps={'+'.join(steps)} N={self._transform.n_documents}>"


def load_transform(path):
    """Loads a transform file written by ostraprep --save (OSError, ValueError)."""
    return Transform(_ostra.Transform.load(str(path)))
