"""The Python package against the programs and against plain numpy.

CTest sets OSTRA_FIT, OSTRA_SCORE, OSTRA_PREDICT, OSTRA_MPIEXEC and OSTRA_MPIEXEC_FLAGS and
puts the build's package first on PYTHONPATH.
"""
import os
import pickle
import re
import shlex
import signal
import subprocess
import threading
import time
import warnings

import numpy as np
import pytest
import scipy.sparse as sp

import ostra

FIT = os.environ["OSTRA_FIT"]
SCORE = os.environ["OSTRA_SCORE"]
PREDICT = os.environ["OSTRA_PREDICT"]
MPIEXEC = [os.environ["OSTRA_MPIEXEC"]] + shlex.split(os.environ.get("OSTRA_MPIEXEC_FLAGS", ""))
# The sanitizer build preloads its run-times into the interpreter only.
PROGRAM_ENV = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}


def write_data(path, X, Y, names):
    """X (dense or CSR) and Y as a data file: column j is feature j + 1."""
    X = sp.csr_matrix(X)
    Y = sp.csr_matrix(Y)
    with open(path, "w") as f:
        for i in range(X.shape[0]):
            labels = ",".join(names[c] for c in Y.indices[Y.indptr[i]:Y.indptr[i + 1]])
            feats = " ".join(f"{j + 1}:{v!r}" for j, v in
                             zip(X.indices[X.indptr[i]:X.indptr[i + 1]],
                                 X.data[X.indptr[i]:X.indptr[i + 1]]))
            f.write(f"{labels} {feats}\n")


def generated(n, d, k, seed):
    """A learnable set: every class has a few typical features."""
    rng = np.random.default_rng(seed)
    centres = rng.integers(0, d, size=(k, 4))
    rows, cols, vals, ys = [], [], [], []
    for i in range(n):
        classes = sorted(set(rng.integers(0, k, size=rng.integers(1, 3)).tolist()))
        feats = set(rng.integers(0, d, size=3).tolist())
        for c in classes:
            feats |= set(centres[c].tolist())
        for j in sorted(feats):
            rows.append(i)
            cols.append(j)
            vals.append(float(rng.uniform(0.1, 1.0)))
        ys.append(classes)
    X = sp.csr_matrix((vals, (rows, cols)), shape=(n, d))
    Y = sp.lil_matrix((n, k))
    for i, classes in enumerate(ys):
        for c in classes:
            Y[i, c] = 1
    return X, sp.csr_matrix(Y), [f"c{c}" for c in range(k)]


def run_score(data, model, cwd):
    """ostrascore's Top k Acc values."""
    out = subprocess.run([SCORE, str(data), str(model), "2"], cwd=cwd, capture_output=True,
                         text=True, timeout=120, env=PROGRAM_ENV)
    assert out.returncode == 0, out.stderr
    return [float(v) for v in re.findall(r"^Top \d Acc=(\S+)$", out.stderr, re.M)]


def run_fit(args, cwd):
    """ostrafit as one process: the same model files a master and one worker
    write, without the launcher's start-up."""
    out = subprocess.run([FIT] + args, cwd=cwd, capture_output=True,
                         text=True, timeout=300, env=PROGRAM_ENV)
    assert out.returncode == 0, out.stderr
    return out.stderr


def run_predict(args, cwd):
    """ostrapredict's metric lines as a dict of their printed values."""
    out = subprocess.run([PREDICT] + args, cwd=cwd, capture_output=True, text=True,
                         timeout=120, env=PROGRAM_ENV)
    assert out.returncode == 0, out.stderr
    return dict(line.split("=") for line in out.stdout.split())


def same_weights(a, b):
    assert a.shape == b.shape
    assert a.indptr.tolist() == b.indptr.tolist()
    assert a.indices.tolist() == b.indices.tolist()
    assert a.data.tobytes() == b.data.tobytes()


def reference_ranking(W, X, k):
    """Top k by plain numpy: scores [1 X] W, candidates the classes with a
    weight on one of the row's features, ties to the lower class."""
    W = W.toarray()
    Xb = sp.hstack([np.ones((X.shape[0], 1)), X[:, :W.shape[0] - 1]]).tocsr()
    labels = np.full((X.shape[0], k), -1, dtype=np.int32)
    scores = np.full((X.shape[0], k), -np.inf)
    for i in range(X.shape[0]):
        cols = Xb.indices[Xb.indptr[i]:Xb.indptr[i + 1]]
        cand = np.flatnonzero((W[cols] != 0).any(axis=0))
        s = Xb[i].toarray()[0] @ W
        order = sorted(cand, key=lambda c: (-s[c], c))[:k]
        labels[i, :len(order)] = order
        scores[i, :len(order)] = s[order]
    return labels, scores


@pytest.fixture(scope="module")
def trained(tmp_path_factory):
    """A generated set, trained with ostrafit (one worker thread)."""
    work = tmp_path_factory.mktemp("trained")
    X, Y, names = generated(400, 60, 25, seed=3)
    write_data(work / "train.txt", X, Y, names)
    # Class indices in the order the names first appear, as the programs
    # number them.
    X, Y, names = ostra.read_data(work / "train.txt")
    Xt, Yt, _ = generated(150, 70, 30, seed=4)  # 5 class names the model lacks
    write_data(work / "test.txt", Xt, Yt, [f"c{c}" for c in range(30)])
    run_fit(["-n", "1", "train.txt", "m"], work)
    return work, X, Y, names


def test_read_data_gives_what_the_reader_reads(tmp_path):
    path = tmp_path / "d.txt"
    # Features out of order and repeated, a label twice, a row without label,
    # blanks the reader folds, a label-only row.
    path.write_text("b, a 3:0.5 1:2\n"
                    "a,a  2:1e-3  3:-1\n"
                    "5:7 5:8\n"
                    "c\n")
    X, Y, names = ostra.read_data(path)
    assert names == ["b", "a", "c"]
    assert isinstance(X, sp.csr_matrix) and isinstance(Y, sp.csr_matrix)
    assert X.dtype == np.float64 and X.shape == (4, 5)  # D = 6, the bias is no column
    assert Y.shape == (4, 3)
    assert X.indptr.tolist() == [0, 2, 4, 6, 6]
    assert X.indices.tolist() == [2, 0, 1, 2, 4, 4]
    assert X.data.tolist() == [0.5, 2.0, 1e-3, -1.0, 7.0, 8.0]
    assert Y.toarray().tolist() == [[1, 1, 0], [0, 1, 0], [0, 0, 0], [0, 0, 1]]
    assert set(Y.data.tolist()) == {1.0}
    # Given names keep their indices; the file's new names follow them.
    _, Y2, names2 = ostra.read_data(path, label_names=["c", "x", "a"])
    assert names2 == ["c", "x", "a", "b"]
    assert Y2.toarray().tolist() == [[0, 0, 1, 1], [0, 0, 1, 0], [0, 0, 0, 0], [1, 0, 0, 0]]


def test_read_data_errors_name_the_file_and_line(tmp_path):
    bad = tmp_path / "bad.txt"
    bad.write_text("a 1:1\nb 2:1 oops\n")
    with pytest.raises(ValueError, match=re.escape(f"data file {bad} line 2: feature token "
                                                   "'oops' is not index:value")):
        ostra.read_data(bad)
    zero = tmp_path / "zero.txt"
    zero.write_text("a 1:1\nb 0:1\n")
    with pytest.raises(ValueError, match=re.escape(str(zero)) + ".*2 line"):
        ostra.read_data(zero)
    with pytest.raises(OSError, match="cannot open data file /nonexistent/x: No such file"):
        ostra.read_data("/nonexistent/x")
    with pytest.raises(ValueError, match="twice"):
        ostra.read_data(bad, label_names=["a", "a"])
    # A refused file leaves nothing behind: the next read starts afresh.
    good = tmp_path / "good.txt"
    good.write_text("z 1:1\n")
    assert ostra.read_data(good)[2] == ["z"]


def test_two_reads_on_two_threads_at_once_are_independent(tmp_path):
    # One read waits inside the reader on a pipe nobody has written yet while
    # a read on a second thread runs to its end: no lock is held around a
    # read, and each read numbers the classes of its own file.
    pipe = tmp_path / "pipe.txt"
    os.mkfifo(pipe)
    other = tmp_path / "other.txt"
    other.write_text("r,q 2:1\nq 1:0.5\n")
    results = {}

    def read(key, path, **options):
        try:
            results[key] = ostra.read_data(path, **options)
        except Exception as e:  # reported by the asserts below
            results[key] = e

    waiting = threading.Thread(target=read, args=("pipe", pipe), kwargs={"label_names": ["p"]},
                               daemon=True)
    waiting.start()
    # Opening the writing end without blocking succeeds once the reader has
    # the pipe open; it then waits for the lines inside read_data.
    deadline = time.monotonic() + 60
    while True:
        try:
            fd = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            assert time.monotonic() < deadline, "the first read never opened the pipe"
            time.sleep(0.01)
    try:
        running = threading.Thread(target=read, args=("file", other))
        running.start()
        running.join(timeout=60)
        ended_while_the_other_waits = not running.is_alive()
        os.write(fd, b"q,p 3:2\nz 1:1\n")
    finally:
        os.close(fd)
    waiting.join(timeout=60)
    running.join(timeout=60)
    assert ended_while_the_other_waits, "a read waited for a read on another thread"
    X, Y, names = results["file"]
    assert names == ["r", "q"]
    assert Y.toarray().tolist() == [[1, 1], [0, 1]]
    assert X.shape == (2, 2)
    X, Y, names = results["pipe"]
    assert names == ["p", "q", "z"]
    assert Y.toarray().tolist() == [[1, 1, 0], [0, 0, 1]]
    assert X.shape == (2, 3) and X.data.tolist() == [2.0, 1.0]


@pytest.mark.parametrize("token, entry, why", [
    ("1:abc", (0, 0.0), "value not a number"), ("2:2:9", (1, 2.0), "text after the number ignored"),
    ("2x:1", (1, 1.0), "text after the number ignored"),
    ("4e1:5", (3, 5.0), "text after the number ignored")])
def test_read_data_reads_numbers_as_far_as_they_go_with_a_warning(tmp_path, token, entry, why):
    odd = tmp_path / "odd.txt"
    odd.write_text(f"a 1:1\nb {token} 9:1\nc 7:1x\n")
    with pytest.warns(UserWarning) as caught:
        X, _, _ = ostra.read_data(odd)
    assert [str(w.message) for w in caught] == [
        f"data file {odd} line 2: '{token}' read as {entry[0] + 1}:{entry[1]:g} ({why}); "
        "2 such tokens in the file"]
    assert X[1, entry[0]] == entry[1] and X[1, 8] == 1.0 and X[2, 6] == 1.0
    good = tmp_path / "good.txt"
    good.write_text("a 1:1.5 2:-2e-3 3:+1 4:.5\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert ostra.read_data(good)[0].data.tolist() == [1.5, -2e-3, 1.0, 0.5]


def test_fit_with_one_thread_equals_ostrafit_bit_for_bit(trained):
    work, X, Y, names = trained
    # A fit before: each one starts the solver's generator afresh.
    ostra.fit(X[:100], Y[:100], threads=3)
    mine = ostra.fit(X, Y, threads=1, label_names=names).weights()
    theirs = ostra.Model.load(work / "model_dir.m")
    assert theirs.label_names == names
    theirs = theirs.weights()
    assert mine.shape == (61, 25)
    same_weights(mine, theirs)
    assert mine.nnz > 25


def test_fit_with_a_seed_equals_ostrafit_s_whatever_the_threads(trained):
    work, X, Y, names = trained
    # ostrafit on 3 processes' worth of threads in batches of 2, the
    # package on 1 and 4 threads: the weights of every class are the same.
    run_fit(["-s", "7", "-n", "3", "-b", "2", "train.txt", "s7"], work)
    theirs = ostra.Model.load(work / "model_dir.s7").weights()
    one = ostra.fit(X, Y, threads=1, seed=7, label_names=names).weights()
    four = ostra.fit(X, Y, threads=4, seed=7, label_names=names).weights()
    same_weights(one, theirs)
    same_weights(four, theirs)
    # The seed is the solver's: another one draws other choices.
    other = ostra.fit(X, Y, threads=1, seed=8).weights()
    assert other.nnz != one.nnz or other.data.tobytes() != one.data.tobytes()


def test_fit_on_duplicate_entries_trains_the_model_of_their_sum(trained):
    _, X, Y, _ = trained
    # Every entry in three uneven pieces, in a CSR matrix that keeps them
    # (scipy sums duplicates only when asked).
    X = X.tocsr()
    rows = np.repeat(np.arange(X.shape[0]), np.diff(X.indptr))
    parts = [0.25, 0.6, 0.15]
    coo_rows = np.concatenate([rows] * 3)
    coo_cols = np.concatenate([X.indices] * 3)
    coo_vals = np.concatenate([X.data * p for p in parts])
    order = np.argsort(coo_rows, kind="stable")
    indptr = np.concatenate([[0], np.cumsum(np.bincount(coo_rows, minlength=X.shape[0]))])
    split = sp.csr_matrix((coo_vals[order], coo_cols[order], indptr), shape=X.shape)
    assert not split.has_canonical_format and split.nnz == 3 * X.nnz
    whole = ostra.fit(X, Y, threads=2, seed=5).weights()
    pieces = ostra.fit(split, Y, threads=2, seed=5).weights()
    assert np.array_equal(pieces.indptr, whole.indptr)
    assert np.array_equal(pieces.indices, whole.indices)
    np.testing.assert_allclose(pieces.data, whole.data, rtol=1e-8, atol=1e-10)


def test_fit_options_reach_the_solver(trained):
    _, X, Y, names = trained
    dense = ostra.fit(X, Y, l1=0.0, threads=2).weights()
    sparse = ostra.fit(X, Y, l1=5.0, threads=2).weights()
    assert sparse.nnz < dense.nnz
    model = ostra.fit(X, Y, threads=4)
    assert model.label_names == [str(c) for c in range(25)]
    assert sorted(names) == sorted(f"c{c}" for c in range(25))
    assert (model.n_features, model.n_classes) == (60, 25)


def test_predict_ranks_as_plain_numpy_and_pads(trained):
    work, X, Y, names = trained
    model = ostra.Model.load(work / "model_dir.m")
    k = 10
    # More columns than the model knows, and rows with no feature at all.
    Xt = sp.vstack([sp.hstack([X[:50], sp.random(50, 7, density=0.3, random_state=1)]),
                    sp.csr_matrix((2, 67))]).tocsr()
    labels, scores = model.predict(Xt, k=k, threads=3, allow_extra_features=True)
    assert labels.dtype == np.int32 and scores.dtype == np.float64
    assert labels.shape == scores.shape == (52, k)
    want_labels, want_scores = reference_ranking(model.weights(), Xt, k)
    assert (labels == want_labels).all()
    np.testing.assert_allclose(scores, want_scores, rtol=1e-12)
    single = model.predict(Xt, k=k, threads=1, allow_extra_features=True)
    assert (single[0] == labels).all() and single[1].tobytes() == scores.tobytes()


def test_predict_ties_and_short_rows(tmp_path):
    # Classes 0..3; feature 1 weighs 1.0 for classes 3, 1 and 2 (a tie), class
    # 0 has only a weight on feature 2; no bias weights.
    text = tmp_path / "m"
    text.write_text("nr_class 4\nlabel w x y z \nnr_feature 3\n0\n3 3:1 1:1 2:1\n1 0:0.5\n")
    model = ostra.Model.load(text)
    X = sp.csr_matrix(np.array([[1.0, 0.0], [1.0, 4.0], [0.0, 0.0]]))
    labels, scores = model.predict(X, k=4)
    assert labels.tolist() == [[1, 2, 3, -1], [0, 1, 2, 3], [-1, -1, -1, -1]]
    assert scores[0].tolist() == [1.0, 1.0, 1.0, -np.inf]
    assert scores[1].tolist() == [2.0, 1.0, 1.0, 1.0]


def test_predict_equals_ostrapredict_and_pads(trained):
    work, X, Y, names = trained
    model = ostra.Model.load(work / "model_dir.m")
    # The test file has more features than the model. Every class has a bias
    # weight, so all 25 are candidates: k = 30 pads every row.
    Xt, _, _ = ostra.read_data(work / "test.txt", label_names=model.label_names)
    assert Xt.shape[1] > model.n_features
    for k in (10, 30):
        labels, scores = model.predict(Xt, k=k, threads=2, allow_extra_features=True)
        subprocess.run([PREDICT, "-k", str(k), "-f", "xc", "-o", "pred.txt", "test.txt",
                        "model_dir.m"], cwd=work, check=True, capture_output=True,
                       env=PROGRAM_ENV)
        lines = (work / "pred.txt").read_text().splitlines()
        assert lines[0] == f"{Xt.shape[0]} {model.n_classes}"
        assert len(lines) == Xt.shape[0] + 1
        for i, line in enumerate(lines[1:]):
            pairs = [p.split(":") for p in line.split()]
            want = [int(c) for c, _ in pairs]
            assert len(want) == min(k, 25)
            assert labels[i].tolist() == want + [-1] * (k - len(want)), i
            assert [f"{v:g}" for v in scores[i, :len(want)]] == [v for _, v in pairs], i
            assert np.all(scores[i, len(want):] == -np.inf)


def test_metrics_equal_ostrapredict_with_propensity(trained):
    work, X, Y, names = trained
    model = ostra.Model.load(work / "model_dir.m")
    # 5 classes of the test file are in neither the model nor the
    # propensity file: N_l = 0 for them in both.
    Xt, Yt, _ = ostra.read_data(work / "test.txt", label_names=model.label_names)
    assert Yt.shape[1] == model.n_classes + 5
    labels, _ = model.predict(Xt, k=5, allow_extra_features=True)
    ks = (1, 3, 5)
    want = run_predict(["-k", "5", "-a", "1,3,5", "-p", "train.txt", "test.txt",
                        "model_dir.m"], work)
    got = ostra.metrics(labels, Yt, ks=ks, propensity=ostra.propensity(Y, n_classes=Yt.shape[1]))
    assert sorted(got) == sorted(want)
    assert {name: f"{v:g}" for name, v in got.items()} == want
    without = run_predict(["-k", "5", "-a", "1,3,5", "test.txt", "model_dir.m"], work)
    got = ostra.metrics(labels, Yt, ks=ks)
    assert {name: f"{v:g}" for name, v in got.items()} == without


def test_metrics_of_predict_equal_ostrascore(trained):
    work, X, Y, names = trained
    model = ostra.Model.load(work / "model_dir.m")
    Xt, Yt, test_names = ostra.read_data(work / "test.txt", label_names=model.label_names)
    assert test_names[:25] == names and len(test_names) == 30
    labels, _ = model.predict(Xt, k=5, allow_extra_features=True)
    got = ostra.metrics(labels, Yt, ks=(1, 2, 3, 4, 5),
                        propensity=ostra.propensity(Y, n_classes=Yt.shape[1]))
    for k, acc in enumerate(run_score(work / "test.txt", work / "model_dir.m", work), 1):
        assert f"{got[f'P@{k}']:.6g}" == f"{acc:.6g}"
    assert 0 < got["PSP@5"] < 1


def test_save_then_load_predicts_the_same_and_ostrascore_reads_it(trained, tmp_path):
    work, X, Y, names = trained
    model = ostra.fit(X, Y, threads=2, label_names=names)
    model.save(tmp_path / "model_dir.saved")
    # The lock file stays, as ostrafit leaves it, and the run record.
    assert sorted(os.listdir(tmp_path / "model_dir.saved")) == ["lock", "meta", "model.0", "run"]
    again = ostra.Model.load(tmp_path / "model_dir.saved")
    assert again.label_names == names
    a, b = model.predict(X, k=7), again.predict(X, k=7)
    assert (a[0] == b[0]).all() and a[1].tobytes() == b[1].tobytes()
    mine = ostra.metrics(a[0], Y, ks=(1, 2, 3, 4, 5))
    for k, acc in enumerate(run_score(work / "train.txt", tmp_path / "model_dir.saved",
                                      tmp_path), 1):
        assert f"{mine[f'P@{k}']:.6g}" == f"{acc:.6g}"
    with pytest.raises(OSError, match="/nonexistent/dir"):
        model.save("/nonexistent/dir")


def test_saved_files_get_the_usual_mode(trained, tmp_path):
    _, X, Y, _ = trained
    model = ostra.fit(X[:50], Y[:50, :3], threads=1)
    for mask, mode in ((0o022, 0o644), (0o027, 0o640)):
        old = os.umask(mask)
        try:
            model.save(tmp_path / f"model_dir.{mask:o}")
        finally:
            os.umask(old)
        for name in ("meta", "model.0"):
            assert os.stat(tmp_path / f"model_dir.{mask:o}" / name).st_mode & 0o777 == mode


def test_metrics_by_hand():
    # Instance 0: truth {0, 2}; instance 1: truth {1}; instance 2: no label.
    Y = sp.csr_matrix(np.array([[1, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 0]]))
    labels = np.array([[2, 3, 0], [0, 1, -1], [1, 2, 3]])
    m = ostra.metrics(labels, Y, ks=(1, 3))
    l2 = np.log2
    assert m["P@1"] == pytest.approx((1 + 0 + 0) / 3)
    assert m["P@3"] == pytest.approx((2 / 3 + 1 / 3 + 0) / 3)
    assert m["R@3"] == pytest.approx((1 + 1 + 0) / 3)
    assert m["nDCG@1"] == pytest.approx(1 / 3)
    dcg0 = (1 + 1 / l2(4)) / (1 + 1 / l2(3))
    dcg1 = (1 / l2(3)) / 1
    assert m["nDCG@3"] == pytest.approx((dcg0 + dcg1) / 3)
    assert "PSP@1" not in m

    q = np.array([2.0, 4.0, 1.0, 8.0])
    m = ostra.metrics(labels, Y, ks=(1, 3), propensity=q)
    # Ideal at 1: the largest q of each instance's truth: 2 + 4.
    assert m["PSP@1"] == pytest.approx(1.0 / (2 + 4))
    assert m["PSP@3"] == pytest.approx((1 + 2 + 4) / (2 + 1 + 4))
    assert m["PSnDCG@3"] == pytest.approx((1 + 2 / l2(4) + 4 / l2(3)) / (2 + 1 / l2(3) + 4))

    # A label listed again in a row is one hit, at its first rank.
    m = ostra.metrics(np.array([[2, 2, 2], [1, 1, 0], [3, 3, 3]]), Y, ks=(1, 3))
    assert m["P@3"] == pytest.approx((1 / 3 + 1 / 3 + 0) / 3)
    assert m["R@3"] == pytest.approx((0.5 + 1 + 0) / 3)


@pytest.mark.parametrize("labels, propensity", [
    # -2**32 narrowed to 32 bits is class 0, a hit.
    (np.array([[-2 ** 32], [0], [0]]), None),
    (np.array([[-2], [0], [0]]), None),
    (np.array([[0], [1], [2]]), np.array([2.0, np.nan, 1.0, 1.0])),
    (np.array([[0], [1], [2]]), np.array([2.0, -4.0, 1.0, 1.0])),
    (np.array([[0], [1], [2]]), np.array([2.0, np.inf, 1.0, 1.0])),
])
def test_metrics_refuse_what_would_score_silently_wrong(labels, propensity):
    Y = sp.csr_matrix(np.array([[1, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 0]]))
    with pytest.raises(ValueError, match="class indices are 0 or more|finite positive"):
        ostra.metrics(labels, Y, ks=(1,), propensity=propensity)


def test_propensity_formula():
    Y = sp.csr_matrix(np.array([[1, 0, 0], [1, 1, 0], [1, 0, 0], [0, 1, 0]]))
    a, b = 0.55, 1.5
    C = (np.log(4) - 1) * (b + 1) ** a
    want = 1 + C * (np.array([3, 2, 0]) + b) ** -a
    np.testing.assert_allclose(ostra.propensity(Y), want, rtol=1e-14)
    np.testing.assert_allclose(ostra.propensity(Y, n_classes=5),
                               np.append(want, [want[2], want[2]]), rtol=1e-14)
    np.testing.assert_allclose(ostra.propensity(Y, a=0.6, b=2.6),
                               1 + (np.log(4) - 1) * 3.6 ** 0.6 * (np.array([3, 2, 0]) + 2.6)
                               ** -0.6, rtol=1e-14)


def test_damaged_models_raise_with_the_message(tmp_path):
    d = tmp_path / "model_dir.bad"
    d.mkdir()
    (d / "meta").write_text("nr_class 2 label a b nr_feature 3 num_files 1\n")
    (d / "model.0").write_bytes(np.array([5, 0], dtype=np.int32).tobytes())
    with pytest.raises(ValueError, match=re.escape(f"{d}/model.0: byte 0: class index 5 "
                                                   "outside 0..1")):
        ostra.Model.load(d)
    text = tmp_path / "text"
    text.write_text("nr_class 1\nlabel a\nnr_feature 2\n1 0:1\n1 0:x\n")
    with pytest.raises(ValueError, match=re.escape(f"{text}:5: entry \"0:x\": weight is not")):
        ostra.Model.load(text)
    with pytest.raises(OSError, match="cannot be opened"):
        ostra.Model.load(tmp_path / "missing")


def with_value(X, v):
    X = X.copy()
    X.data[5] = v
    return X


def test_wrong_types_and_shapes_raise_value_error(trained):
    _, X, Y, names = trained
    model = ostra.Model.load(trained[0] / "model_dir.m")
    cases = [
        lambda: ostra.fit(X.astype(np.complex128), Y),
        lambda: ostra.fit(X[:10], Y),
        lambda: ostra.fit(X, Y * 2),
        lambda: ostra.fit(X, Y, label_names=names[:-1]),
        lambda: ostra.fit(X, Y, label_names=["has blank"] + names[1:]),
        lambda: ostra.fit([[1.0]], Y),
        lambda: ostra.fit(X, Y, threads=-1),
        lambda: ostra.fit(X, Y, cost=0),
        lambda: ostra.fit(X, Y, cost=-1.0),
        lambda: ostra.fit(X, Y, cost=float("inf")),
        lambda: ostra.fit(X, Y, cost="a"),
        lambda: ostra.fit(X, Y, l1=-0.1),
        lambda: ostra.fit(X, Y, l1=float("nan")),
        lambda: ostra.fit(X, Y, seed=-1),
        lambda: ostra.fit(X, Y, seed=2 ** 64),
        lambda: ostra.fit(X, Y, seed=1.5),
        # What the model files cannot hold in a name.
        *[(lambda c: lambda: ostra.fit(X, Y, label_names=[f"a{c}b"] + names[1:]))(c)
          for c in "\t\r\v\f\n ,:\0"],
        lambda: ostra.fit(X, Y, label_names=[""] + names[1:]),
        # Column indices beyond the shape, which scipy takes unchecked.
        lambda: ostra.fit(sp.csr_matrix(([1.0], [7], [0, 1]), shape=(1, 3)),
                          sp.csr_matrix(np.ones((1, 1)))),
        lambda: model.predict(X, k=0),
        lambda: model.predict(np.array(["a", "b"]), k=1),
        lambda: model.predict(np.ones(3), k=1),
        lambda: ostra.metrics(np.zeros((3, 2), dtype=np.int32), Y),
        lambda: ostra.metrics(np.zeros((400, 2), dtype=np.int32), Y, ks=(3,)),
        lambda: ostra.metrics(np.zeros((400, 2)), Y, ks=(1,)),
        lambda: ostra.metrics(np.zeros((400, 2), dtype=np.int32), Y, ks=(1,),
                              propensity=np.ones(3)),
        # NaN or infinity in X, which would train an empty model.
        lambda: ostra.fit(with_value(X, np.nan), Y),
        lambda: ostra.fit(with_value(X, -np.inf), Y),
        # Numbers given as strings.
        lambda: ostra.fit(X, Y, cost="1"),
        lambda: ostra.fit(X, Y, l1="0.1"),
        lambda: ostra.OneVsRest(C="1").fit(X, Y),
        lambda: model.prune("0.1"),
        lambda: model.predict(X, threshold="0.5"),
        lambda: model.predict(X, threshold=True),
        # A lone surrogate is no text a file holds.
        lambda: ostra.fit(X, Y, label_names=["a\ud800"] + names[1:]),
        lambda: ostra.read_data(trained[0] / "test.txt", label_names=["\udfff"]),
    ]
    for i, case in enumerate(cases):
        with pytest.raises(ValueError):
            case()
            pytest.fail(f"case {i} raised nothing")


@pytest.mark.parametrize("name, kept", [
    ("caf\u00e9", True), ("a\u00a0b", True), ("a\x1cb", True), ("a-b.c", True),
    ("a b", False), ("a\tb", False), ("a\rb", False), ("a\vb", False), ("a\fb", False),
    ("a\nb", False), ("a,b", False), ("a:b", False), ("a\0b", False), ("", False)])
def test_fit_takes_the_label_names_a_data_file_carries(tmp_path, name, kept):
    # The reader's rule decides: a name is taken when a data file's line
    # reads back as that one name.
    data = tmp_path / "d.txt"
    data.write_bytes((name + " 1:1\n").encode())
    try:
        read = ostra.read_data(data)[2] == [name]
    except ValueError:
        read = False
    assert read == kept
    X, Y = sp.csr_matrix(np.ones((2, 1))), sp.csr_matrix(np.ones((2, 1)))
    if kept:
        ostra.fit(X, Y, label_names=[name]).save(tmp_path / "model_dir.n")
        assert ostra.Model.load(tmp_path / "model_dir.n").label_names == [name]
    else:
        with pytest.raises(ValueError, match="label name"):
            ostra.fit(X, Y, label_names=[name])


def test_names_that_are_not_utf8_keep_their_bytes(tmp_path):
    # The programs take any bytes but the separators in a name.
    data = tmp_path / "d.txt"
    data.write_bytes(b"caf\xe9,b 1:1 2:1\nb 2:1\ncaf\xe9 1:1\n")
    X, Y, names = ostra.read_data(data)
    assert names == ["caf\udce9", "b"]
    model = ostra.fit(X, Y, label_names=names)
    again = pickle.loads(pickle.dumps(model))
    assert again.label_names == names
    model.save(tmp_path / "model_dir.py")
    run_fit(["d.txt", "prog"], tmp_path)
    for d in ("model_dir.py", "model_dir.prog"):
        loaded = ostra.Model.load(tmp_path / d)
        assert loaded.label_names == names, d
    # The test file's classes numbered as the model's, by their bytes.
    _, Yt, test_names = ostra.read_data(data, label_names=names)
    assert test_names == names and (Yt != Y).nnz == 0
    labels, scores = model.predict(X, k=2, class_numbers=True)
    ostra.write_predictions(tmp_path / "p.txt", labels, scores, form="names", label_names=names)
    assert b"caf\xe9:" in (tmp_path / "p.txt").read_bytes()


def test_fit_warns_of_instances_the_solver_leaves_out(trained, tmp_path):
    _, X, Y, _ = trained
    X = X[:40].tolil()
    X[3, 0] = X[7, 1] = 1e200
    X = X.tocsr()
    with pytest.warns(RuntimeWarning) as caught:
        ostra.fit(X, Y[:40], threads=1)
    # The trainer's own line.
    write_data(tmp_path / "huge.txt", X, Y[:40], [str(c) for c in range(Y.shape[1])])
    line = [l for l in run_fit(["huge.txt", "h"], tmp_path).splitlines() if "warning" in l]
    assert [str(w.message) for w in caught] == line
    assert line[0].startswith("warning: 2 instance(s)")


def test_ctrl_c_stops_training_between_classes():
    # Enough classes that training lasts far longer than the delay.
    X, Y, _ = generated(3000, 400, 3000, seed=5)
    fired = threading.Event()

    def interrupt():
        # Runs only if fit gave up the interpreter lock.
        fired.set()
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ostra.fit(X, Y, threads=1)
    finally:
        timer.cancel()
    assert fired.is_set()
    # The trainer is usable again afterwards.
    assert ostra.fit(X[:50], Y[:50, :5], threads=2).n_classes == 5
