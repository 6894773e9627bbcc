"""Preparing features in Python: tf-idf and L2 normalisation of rows as
ostraprep --tfidf --l2 fits and applies them, as a scikit-learn transformer."""

from . import _checks, _ostra
from ._data import Transform
from ._params import Params


class TfidfL2(Params):
    """Rows multiplied by their features' idf (tfidf) and divided by their
    L2 norm (l2), fitted as ostraprep --tfidf --l2 fits them: the output is
    bit for bit what ostraprep writes for the same rows.

    idf_j = ln((1 + N) / (1 + df_j)) + 1, df_j the fitted rows with a
    non-zero value in column j. At its defaults scikit-learn's
    TfidfTransformer() computes the same to rounding.

    Fitted attributes: transform_ (an ostra.Transform), n_features_in_,
    idf_ (one value per column). save(path) writes the transform file that
    ostraprep --apply, ostrapredict --apply and ostra.load_transform read.
    """

    def __init__(self, *, tfidf=True, l2=True):
        self.tfidf = tfidf
        self.l2 = l2

    def fit(self, X, y=None):
        """Counts the document frequencies of X's columns; returns self."""
        for name in ("tfidf", "l2"):
            if not isinstance(getattr(self, name), bool):
                raise ValueError(f"{name} must be True or False, not {getattr(self, name)!r}")
        values, indices, indptr, shape = _checks.rows(X, "X", finite=True)
        self.transform_ = Transform(_ostra.Transform.fit(self.tfidf, self.l2, values, indices,
                                                         indptr, shape[1]))
        self.n_features_in_ = shape[1]
        self.idf_ = self.transform_._transform.idf(shape[1])
        return self

    def transform(self, X):
        """X transformed: a new float64 CSR matrix of X's shape and
        structure. A matrix of another width than the fitted one is
        refused (ValueError)."""
        if not hasattr(self, "transform_"):
            raise ValueError("this TfidfL2 is not fitted yet: call fit(X) first")
        X = _checks.csr(X, "X")
        if X.shape[1] != self.n_features_in_:
            raise ValueError(f"X has {X.shape[1]} columns, but TfidfL2 was fitted on "
                             f"{self.n_features_in_}")
        return self.transform_.apply(X)

    def fit_transform(self, X, y=None):
        return self.fit(X).transform(X)

    def save(self, path):
        """Writes the fitted transform as ostraprep --save does."""
        if not hasattr(self, "transform_"):
            raise ValueError("this TfidfL2 is not fitted yet: call fit(X) first")
        self.transform_.save(path)
