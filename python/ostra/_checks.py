"""Argument checks shared by the package: matrices to CSR arrays, counts,
thread numbers, label names. Every refusal is a ValueError naming the
argument."""

import math
import numbers

import numpy as np
import scipy.sparse as sp

from . import _ostra

INT32_MAX = np.iinfo(np.int32).max


def is_integer(value):
    """A Python or numpy integer, not a bool (floats such as 2.0 are not)."""
    return isinstance(value, (int, np.integer)) and not isinstance(value, (bool, np.bool_))


def real(value, name):
    """A Python or numpy real number (not a bool, not a string such as
    "0.5") as a float."""
    if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
        raise ValueError(f"{name} must be a real number, not {value!r}")
    return float(value)


def count(value, name, low=1):
    """An integer from low to 2^31 - 1 (what the library takes as an int)."""
    if not is_integer(value) or not low <= value <= INT32_MAX:
        raise ValueError(f"{name} must be an integer from {low} to {INT32_MAX}, not {value!r}")
    return int(value)


def threads(value, name="threads"):
    """The one rule for thread counts: an integer from 0 (every usable CPU)
    to the library's limit (4096, or the OpenMP runtime's when lower)."""
    limit = _ostra.max_threads()
    if not is_integer(value) or not 0 <= value <= limit:
        raise ValueError(f"{name} must be an integer from 0 (every usable CPU) to {limit}, "
                         f"not {value!r}")
    return int(value)


def seed(value, name="seed"):
    if value is not None and (not is_integer(value) or
                              not 0 <= value <= np.iinfo(np.uint64).max):
        raise ValueError(f"{name} must be an integer from 0 to 2^64 - 1, not {value!r}")
    return None if value is None else int(value)


def csr(X, name):
    """X as a checked CSR matrix of real numbers (a copy only when needed)."""
    if not (isinstance(X, np.ndarray) or sp.issparse(X)):
        raise ValueError(f"{name} must be a scipy sparse matrix or a numpy array, "
                         f"not {type(X).__name__}")
    if X.ndim != 2:
        raise ValueError(f"{name} must be a 2-D matrix, not {X.ndim}-D")
    if not (np.issubdtype(X.dtype, np.floating) or np.issubdtype(X.dtype, np.integer)
            or X.dtype == np.bool_):
        raise ValueError(f"{name} must hold real numbers, not {X.dtype}")
    X = sp.csr_matrix(X)
    # Hand-made CSR arrays are not checked by scipy itself; the library
    # indexes with them.
    X.check_format(full_check=True)
    if X.shape[1] > INT32_MAX - 1:
        raise ValueError(f"{name} has too many columns ({X.shape[1]})")
    return X


def rows(X, name, finite=False):
    """The CSR arrays of a matrix of real values, in the types the library
    takes: (values, indices, indptr, shape). With finite, NaN and infinite
    values are refused."""
    X = csr(X, name)
    values = np.ascontiguousarray(X.data, dtype=np.float64)
    if finite and not np.all(np.isfinite(values)):
        raise ValueError(f"{name} holds NaN or infinite values")
    return (values, np.ascontiguousarray(X.indices, dtype=np.int32),
            np.ascontiguousarray(X.indptr, dtype=np.int64), X.shape)


def label_rows(Y, name):
    """The CSR arrays of a 0/1 label matrix, each class once per row:
    (indices, indptr, shape)."""
    Y = csr(Y, name).copy()
    Y.sum_duplicates()
    Y.eliminate_zeros()
    if Y.nnz and not np.all(Y.data == 1):
        raise ValueError(f"{name} must hold only 0 and 1")
    return (np.ascontiguousarray(Y.indices, dtype=np.int32),
            np.ascontiguousarray(Y.indptr, dtype=np.int64), Y.shape)


def name_bytes(name, what="label name"):
    """A class name as the bytes the model files and data files hold.
    Names read from files keep bytes that are not UTF-8 as lone surrogates
    (Python's surrogateescape); they turn back into those bytes. Any other
    lone surrogate has no bytes: ValueError."""
    try:
        return name.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        raise ValueError(f"{what} {name!r} holds a lone surrogate, which is not text a file "
                         f"can hold") from None


def label_names(names, n_classes, name="label_names"):
    """The class names as strings: one per class, each a word the model
    files and data files can hold, none twice. None gives "0", "1", ..."""
    if names is None:
        return [str(c) for c in range(n_classes)]
    if isinstance(names, str):
        raise ValueError(f"{name} must be a sequence of names, not a string")
    names = [str(n) for n in names]
    if len(names) != n_classes:
        raise ValueError(f"{len(names)} label names for {n_classes} classes")
    seen = set()
    for n in names:
        # Names are words of the model files and label tokens of data files:
        # the reader's rule decides.
        if not _ostra.is_label_name(name_bytes(n)):
            raise ValueError(f"label name {n!r} is empty or holds a blank (space, tab, CR, "
                             f"vertical tab, form feed, newline), ',', ':' or NUL")
        if n in seen:
            raise ValueError(f"label name {n!r} is given twice")
        seen.add(n)
    return names


def positive_finite(value, name):
    value = real(value, name)
    if not (math.isfinite(value) and value > 0):
        raise ValueError(f"{name} must be a finite number above 0, not {value!r}")
    return value


def non_negative_finite(value, name):
    value = real(value, name)
    if not (math.isfinite(value) and value >= 0):
        raise ValueError(f"{name} must be a finite number of at least 0, not {value!r}")
    return value
