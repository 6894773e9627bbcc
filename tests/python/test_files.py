"""The package on the field's files and on the model directory's edges:
XC files in their own indices, ostraprep's transforms, the training lock,
damaged model files."""
import fcntl
import os
import pickle
import re
import subprocess

import numpy as np
import pytest
import scipy.sparse as sp

import ostra
from test_ostra import FIT, MPIEXEC, PROGRAM_ENV, generated, run_fit, run_predict

PREP = os.environ["OSTRA_PREP"]


def write_xc(path, X, Y):
    """X, Y in the XC form: header N D L, 0-based labels and features."""
    X, Y = sp.csr_matrix(X), sp.csr_matrix(Y)
    with open(path, "w") as f:
        f.write(f"{X.shape[0]} {X.shape[1]} {Y.shape[1]}\n")
        for i in range(X.shape[0]):
            labels = ",".join(str(c) for c in Y.indices[Y.indptr[i]:Y.indptr[i + 1]])
            feats = " ".join(f"{j}:{v!r}" for j, v in zip(X.indices[X.indptr[i]:X.indptr[i + 1]],
                                                          X.data[X.indptr[i]:X.indptr[i + 1]]))
            f.write(f"{labels} {feats}\n")


def prep(args, cwd):
    out = subprocess.run([PREP] + args, cwd=cwd, capture_output=True, text=True, timeout=120,
                         env=PROGRAM_ENV)
    assert out.returncode == 0, out.stderr


@pytest.fixture(scope="module")
def xc(tmp_path_factory):
    """Train and test sets in XC form; the last two labels occur in no
    training row, instance 0 of the test set has no label."""
    work = tmp_path_factory.mktemp("xc")
    X, Y, _ = generated(300, 40, 14, seed=21)
    # The label indices are not in order of first appearance, the order in
    # which ostrafit numbers the classes of the converted file.
    Y = sp.hstack([Y, sp.csr_matrix((300, 2))]).tocsr()  # L = 16
    _, first = np.unique(Y.indices, return_index=True)
    assert np.argsort(first).tolist() != list(range(14))
    Xt, Yt, _ = generated(60, 40, 16, seed=22)
    Yt = Yt.tolil()
    Yt[0, :] = 0
    write_xc(work / "train.xc", X, Y)
    write_xc(work / "test.xc", Xt, Yt.tocsr())
    return work


def test_read_xc_keeps_the_files_indices(xc):
    X, Y = ostra.read_xc(xc / "train.xc")
    assert X.shape == (300, 40) and Y.shape == (300, 16) and Y.dtype == np.int32
    assert Y[:, 14:].nnz == 0
    # As ostraprep --from xc converts it: features + 1, labels as their indices.
    prep(["--from", "xc", "train.xc", "train.txt"], xc)
    Xp, Yp, names = ostra.read_data(xc / "train.txt")
    assert (X != Xp[:, :40]).nnz == 0 and X.data.tobytes() == Xp.data.tobytes()
    by_name = Yp.toarray()[:, np.argsort([int(n) for n in names])]
    assert (Y.toarray()[:, sorted(int(n) for n in names)] == by_name).all()
    # The two-file form.
    with open(xc / "f.txt", "w") as f, open(xc / "l.txt", "w") as g:
        f.write("2 5\n0:1.5 4:2\n\n")
        g.write("2 3\n2:1\n0:1 1:1\n")
    X2, Y2 = ostra.read_xc(xc / "f.txt", labels=xc / "l.txt")
    assert X2.toarray().tolist() == [[1.5, 0, 0, 0, 2.0], [0] * 5]
    assert Y2.toarray().tolist() == [[0, 0, 1], [1, 1, 0]]
    bad = xc / "bad.xc"
    bad.write_text("1 3 2\n2 0:1\n")
    with pytest.raises(ValueError, match=re.escape(f"{bad}:2") + ".*label index 2 is not below"):
        ostra.read_xc(bad)
    with pytest.raises(OSError):
        ostra.read_xc(xc / "missing.xc")


def test_fit_on_xc_predicts_column_indices_and_equals_ostrafit(xc):
    X, Y = ostra.read_xc(xc / "train.xc")
    Xt, Yt = ostra.read_xc(xc / "test.xc")
    model = ostra.fit(X, Y, seed=4, threads=2)
    assert model.n_classes == 16 and model.label_names == [str(c) for c in range(16)]
    labels, _ = model.predict(Xt, k=5)
    assert labels.max() < 16
    # ostraprep --from xc then ostrafit -s: the same weights per class name.
    prep(["--from", "xc", "train.xc", "train.txt"], xc)
    run_fit(["-s", "4", "train.txt", "x"], xc)
    theirs = ostra.Model.load(xc / "model_dir.x")
    assert sorted(theirs.label_indices.tolist()) == list(range(14))
    assert theirs.label_indices.tolist() != list(range(14))
    mine = model.weights().toarray()
    W = theirs.weights().toarray()
    assert W.shape == (41, 14)
    # Y's columns in label order, ostrafit's by first appearance.
    assert mine[:, theirs.label_indices].tobytes() == W.tobytes()
    # metrics in the label space of Y; a Y of another width refused.
    m = ostra.metrics(labels, Yt, n_classes=model.n_classes)
    assert 0 < m["P@1"] <= 1
    with pytest.raises(ValueError, match="Y has 10 columns but the model has 16 classes"):
        ostra.metrics(labels[:, :1], Yt[:, :10], ks=(1,), n_classes=16)
    with pytest.raises(ValueError, match="not in one class space"):
        ostra.metrics(labels, Yt[:, :3])


def test_program_model_predicts_in_the_data_sets_label_indices(xc):
    """A model ostrafit trained on ostraprep --from xc output: Python's
    predictions are ostrapredict -f xc's lines, and its metrics the
    program's, against read_xc's labels."""
    prep(["--from", "xc", "train.xc", "train.txt"], xc)
    run_fit(["-s", "3", "train.txt", "lab"], xc)
    model = ostra.Model.load(xc / "model_dir.lab")
    indices = model.label_indices
    assert indices is not None and indices.tolist() != list(range(model.n_classes))
    assert indices.tolist() == [int(n) for n in model.label_names]
    Xt, Yt = ostra.read_xc(xc / "test.xc")
    labels, scores = model.predict(Xt, k=5, allow_extra_features=True)
    want = run_predict(["--from", "xc", "-k", "5", "-a", "1,3,5", "-f", "xc", "-o", "p.txt",
                        "test.xc", "model_dir.lab"], xc)
    lines = (xc / "p.txt").read_text().splitlines()
    assert lines[0] == f"{Xt.shape[0]} 16"
    for i, line in enumerate(lines[1:]):
        pairs = [p.split(":") for p in line.split()]
        assert labels[i].tolist() == [int(c) for c, _ in pairs] + [-1] * (5 - len(pairs)), i
        assert [f"{v:g}" for v in scores[i, :len(pairs)]] == [v for _, v in pairs], i
    got = ostra.metrics(labels, Yt)
    assert {name: f"{v:g}" for name, v in got.items()} == want
    # write_predictions writes ostrapredict's bytes, in both forms.
    ostra.write_predictions(xc / "mine.txt", labels, scores, form="xc", n_labels=16)
    assert (xc / "mine.txt").read_bytes() == (xc / "p.txt").read_bytes()
    run_predict(["--from", "xc", "-k", "5", "-o", "p_names.txt", "test.xc", "model_dir.lab"],
                xc)
    numbers, _ = model.predict(Xt, k=5, allow_extra_features=True, class_numbers=True)
    ostra.write_predictions(xc / "mine.txt", numbers, scores, form="names",
                            label_names=model.label_names)
    assert (xc / "mine.txt").read_bytes() == (xc / "p_names.txt").read_bytes()
    top = labels.max()
    for bad, message in [(dict(form="xc", n_labels=3),
                          f"label index {top} is not below n_labels 3"),
                         (dict(form="names"), "needs label_names"),
                         (dict(form="names", label_names=["a b\n"] * 16), "is not one word"),
                         (dict(form="json"), "form must be 'xc' or 'names'")]:
        with pytest.raises(ValueError, match=message):
            ostra.write_predictions(xc / "bad.txt", labels, scores, **bad)
    assert not (xc / "bad.txt").exists()
    with pytest.raises(OSError, match="missing"):
        ostra.write_predictions(xc / "missing" / "p.txt", labels, scores, n_labels=16)
    # The class numbers: predict's labels are label_indices of them.
    numbers, same_scores = model.predict(Xt, k=5, allow_extra_features=True,
                                         class_numbers=True)
    assert same_scores.tobytes() == scores.tobytes()
    assert (np.where(numbers >= 0, indices[numbers], -1) == labels).all()
    # Names that are not all label indices: class numbers, as before.
    named = ostra.Model.from_weights(model.weights(),
                                     [f"L{n}" for n in model.label_names])
    assert named.label_indices is None
    assert (named.predict(Xt, k=5, allow_extra_features=True)[0] == numbers).all()


def test_load_transform_applies_as_ostraprep_apply(xc):
    for steps in (["--tfidf", "--l2"], ["--tfidf"], ["--l2"]):
        prep(["--from", "xc", *steps, "--save", "t", "train.xc", "train.txt"], xc)
        prep(["--from", "xc", "--apply", "t", "test.xc", "test.txt"], xc)
        want, _, _ = ostra.read_data(xc / "test.txt")
        Xt, _ = ostra.read_xc(xc / "test.xc")
        t = ostra.load_transform(xc / "t")
        assert (t.tfidf, t.l2) == ("--tfidf" in steps, "--l2" in steps)
        got = t.apply(Xt)
        assert got.shape == Xt.shape
        assert got.indptr.tolist() == want.indptr.tolist()
        assert got.indices.tolist() == want.indices.tolist()
        assert got.data.tobytes() == want.data.tobytes(), steps
        # The input is left as it was.
        assert Xt.data.tobytes() == ostra.read_xc(xc / "test.xc")[0].data.tobytes()
    (xc / "bad_t").write_text("not a transform\n")
    with pytest.raises(ValueError):
        ostra.load_transform(xc / "bad_t")
    with pytest.raises(OSError):
        ostra.load_transform(xc / "missing_t")


def test_tfidf_l2_fits_and_applies_as_ostraprep(xc):
    X, _ = ostra.read_xc(xc / "train.xc")
    Xt, _ = ostra.read_xc(xc / "test.xc")
    for tfidf, l2 in ((True, True), (True, False), (False, True)):
        steps = ["--tfidf"] * tfidf + ["--l2"] * l2
        prep(["--from", "xc", *steps, "--save", "theirs", "train.xc", "train.txt"], xc)
        prep(["--from", "xc", "--apply", "theirs", "test.xc", "test.txt"], xc)
        prep_t = ostra.TfidfL2(tfidf=tfidf, l2=l2).fit(X)
        for got, file in ((prep_t.transform(X), "train.txt"), (prep_t.transform(Xt), "test.txt")):
            want, _, _ = ostra.read_data(xc / file)
            assert got.indices.tolist() == want.indices.tolist()
            assert got.data.tobytes() == want.data.tobytes(), (steps, file)
        # Its file: ostraprep --apply and load_transform apply it alike.
        prep_t.save(xc / "mine")
        prep(["--from", "xc", "--apply", "mine", "test.xc", "test_mine.txt"], xc)
        assert (xc / "test_mine.txt").read_bytes() == (xc / "test.txt").read_bytes()
        loaded = ostra.load_transform(xc / "mine")
        assert loaded.apply(Xt).data.tobytes() == prep_t.transform(Xt).data.tobytes()
        again = pickle.loads(pickle.dumps(prep_t))
        assert again.transform(Xt).data.tobytes() == prep_t.transform(Xt).data.tobytes()
    # scikit-learn's TfidfTransformer at its defaults, to rounding.
    text = pytest.importorskip("sklearn.feature_extraction.text")
    theirs = text.TfidfTransformer().fit(X)
    assert np.allclose(ostra.TfidfL2().fit(X).idf_, theirs.idf_, rtol=1e-15, atol=0)
    assert abs(ostra.TfidfL2().fit_transform(X) - theirs.transform(X)).max() < 1e-15
    # ostrapredict --apply reads its file: the predictions of the model on
    # the transformed rows.
    model = ostra.fit(prep_t.transform(X), ostra.read_xc(xc / "train.xc")[1], seed=1)
    model.save(xc / "model_dir.t")
    run_predict(["--from", "xc", "--apply", "mine", "-f", "xc", "--num-labels", "16", "-o",
                 "pt.txt", "test.xc", "model_dir.t"], xc)
    labels, scores = model.predict(prep_t.transform(Xt))
    ostra.write_predictions(xc / "mine.txt", labels, scores, n_labels=16)
    assert (xc / "mine.txt").read_bytes() == (xc / "pt.txt").read_bytes()
    # Another width is refused, by the transformer and by a loaded file.
    with pytest.raises(ValueError, match="X has 39 columns, but TfidfL2 was fitted on 40"):
        prep_t.transform(Xt[:, :39])
    wider = sp.hstack([Xt, sp.csr_matrix(np.ones((Xt.shape[0], 1)))]).tocsr()
    with pytest.raises(ValueError, match=r"X has 41 columns but the transform was fitted on 40"
                                         r".*X\[:, :40\]"):
        loaded.apply(wider)
    with pytest.raises(ValueError, match="not fitted"):
        ostra.TfidfL2().transform(Xt)


def test_save_refuses_a_directory_a_training_run_holds(tmp_path):
    model = ostra.Model.from_weights(np.array([[1.0, 2.0], [0.5, 0.0]]))
    target = tmp_path / "model_dir.m5"
    model.save(target)
    before = {n: (target / n).read_bytes() for n in ("meta", "model.0")}
    # The lock as a training run takes it: flock on model_dir/lock.
    with open(target / "lock", "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        other = ostra.Model.from_weights(np.array([[3.0], [1.0]]))
        with pytest.raises(OSError, match=re.escape(
                f"model directory {target} is in use: another training run holds the lock on "
                f"{target}/lock")):
            other.save(target)
    assert {n: (target / n).read_bytes() for n in ("meta", "model.0")} == before
    # Free again once the holder lets go.
    other.save(target)
    assert ostra.Model.load(target).n_classes == 1


def test_save_during_ostrafit_is_refused(tmp_path):
    # A real run holds the lock from start to end.
    X, Y, names = generated(2000, 300, 1500, seed=8)
    from test_ostra import write_data
    write_data(tmp_path / "big.txt", X, Y, names)
    log = open(tmp_path / "fit.log", "w")
    run = subprocess.Popen(MPIEXEC + ["-n", "2", FIT, "-n", "1", "big.txt", "m5"], cwd=tmp_path,
                           stdout=log, stderr=log, env=PROGRAM_ENV)
    try:
        refused = False
        small = ostra.Model.from_weights(np.array([[1.0]]))
        while run.poll() is None and not refused:
            # The statistics lines come once the run holds the lock (the
            # lock file alone appears a moment before it is locked).
            if "\nN=" in "\n" + (tmp_path / "fit.log").read_text():
                try:
                    small.save(tmp_path / "model_dir.m5")
                except OSError as e:
                    assert "is in use: another training run holds the lock" in str(e)
                    refused = True
        assert run.wait(timeout=300) == 0, (tmp_path / "fit.log").read_text()
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
        log.close()
    assert refused, "the run ended before save was tried"
    # The trained model is whole: ostrafit's classes, not the saved one.
    assert ostra.Model.load(tmp_path / "model_dir.m5").n_classes == len(set(Y.indices.tolist()))


def test_a_damaged_binary_file_gives_the_whole_message(tmp_path):
    rng = np.random.default_rng(3)
    g = tmp_path / "g.bin"
    g.write_bytes(b"nr_class \xff\xfe\x80 " + rng.integers(0, 256, 64, dtype=np.uint8).tobytes())
    with pytest.raises(ValueError) as caught:
        ostra.Model.load(g)
    message = str(caught.value)
    assert message.startswith(f"{g}:1: expected class count")
    assert "\\xff\\xfe\\x80" in message
