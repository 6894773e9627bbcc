"""Prediction files as ostrapredict -o writes them."""

import numpy as np

from . import _checks, _ostra


def write_predictions(path, labels, scores, form="xc", label_names=None, n_labels=None):
    """Writes predictions as ostrapredict -o writes them, byte for byte.

    labels, scores: N x k arrays as Model.predict gives them (best first,
    -1 / -inf padding, which ends a row's list). form "xc": a first line
    "N L", then "index:score" pairs, labels being label indices below L
    (n_labels, default the largest label + 1); form "names": "name:score"
    pairs, label c printed as label_names[c] (the model's label_names for
    class numbers, or the data set's label-names lines for label indices).
    Scores have six significant digits. The file is written under a
    temporary name and renamed when complete; OSError when it cannot be.
    """
    labels = np.asarray(labels)
    scores = np.asarray(scores, dtype=np.float64)
    if labels.ndim != 2 or not np.issubdtype(labels.dtype, np.integer):
        raise ValueError("labels must be a 2-D array of class indices")
    if scores.shape != labels.shape:
        raise ValueError(f"scores has shape {scores.shape} but labels {labels.shape}")
    if labels.size and labels.min() < -1:
        raise ValueError(f"labels holds {labels.min()}: indices are 0 or more, -1 for none")
    largest = int(labels.max()) if labels.size else -1
    if form == "xc":
        if label_names is not None:
            raise ValueError("label_names are for form 'names'; form 'xc' writes indices")
        width = largest + 1 if n_labels is None else _checks.count(n_labels, "n_labels", low=0)
        if largest >= width:
            raise ValueError(f"label index {largest} is not below n_labels {width}")
        texts = [str(c) for c in range(largest + 1)]
        header = f"{labels.shape[0]} {width}"
    elif form == "names":
        if label_names is None or isinstance(label_names, str):
            raise ValueError("form 'names' needs label_names, one name per label index")
        if n_labels is not None:
            raise ValueError("n_labels is the header of form 'xc'")
        texts = list(label_names)
        for name in texts:
            if not isinstance(name, str) or not name or any(c in name for c in "\n\r\t"):
                raise ValueError(f"label name {name!r} is not one word of a prediction line")
        if largest >= len(texts):
            raise ValueError(f"labels names index {largest} but label_names holds "
                             f"{len(texts)} names")
        header = ""
    else:
        raise ValueError(f"form must be 'xc' or 'names', not {form!r}")
    texts = [_checks.name_bytes(t) for t in texts]
    _ostra.write_predictions(str(path), np.ascontiguousarray(labels, dtype=np.int32),
                             np.ascontiguousarray(scores), texts, header)
