"""The estimator, models as values (weights, pickling, pruning, inspection)
and the checks predict and fit make of their arguments."""
import os
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest
import scipy.sparse as sp

import ostra
from test_ostra import PROGRAM_ENV, generated, reference_ranking


@pytest.fixture(scope="module")
def data():
    X, Y, _ = generated(300, 50, 20, seed=11)
    Xt, Yt, _ = generated(80, 50, 20, seed=12)
    return X, Y.astype(np.int32), Xt, Yt.astype(np.int32)


@pytest.fixture(scope="module")
def fitted(data):
    X, Y, _, _ = data
    return ostra.OneVsRest(random_state=5, n_jobs=2).fit(X, Y)


def same_ranking(a, b):
    assert (a[0] == b[0]).all() and a[1].tobytes() == b[1].tobytes()


def test_estimator_follows_the_conventions(data, fitted):
    X, Y, Xt, Yt = data
    est = ostra.OneVsRest()
    assert est.get_params() == {"l1": 0.1, "C": 1.0, "k": 5, "threshold": None, "n_jobs": None,
                                "random_state": None, "verbose": 0}
    assert est.set_params(l1=0.2, C=3.0) is est and est.get_params()["C"] == 3.0
    with pytest.raises(ValueError, match="invalid parameter 'cost'"):
        est.set_params(cost=1.0)
    with pytest.raises(TypeError):
        ostra.OneVsRest(0.1)  # keywords only
    with pytest.raises(ValueError, match="not fitted"):
        est.predict(Xt)
    assert fitted.n_features_in_ == 50 and fitted.classes_.tolist() == list(range(20))
    assert fitted.label_names_ == [str(c) for c in range(20)]
    # Seeded: the estimator's model is ostra.fit's with the same settings.
    direct = ostra.fit(X, Y, seed=5, threads=1)
    same_ranking(direct.predict(Xt, k=5), fitted.predict_topk(Xt, 5))


def test_scores_are_sparse_in_the_label_space(data, fitted):
    _, _, Xt, Yt = data
    labels, scores = fitted.predict_topk(Xt, 3)
    S = fitted.decision_function(Xt, top_k=3)
    assert sp.isspmatrix_csr(S) and S.shape == (Xt.shape[0], 20) and S.dtype == np.float64
    for i in range(Xt.shape[0]):
        row = S[i]
        got = dict(zip(row.indices.tolist(), row.data.tolist()))
        want = {int(c): float(s) for c, s in zip(labels[i], scores[i]) if c >= 0}
        assert got == want
    # Every candidate class without top_k: the full ranking of each row.
    full = fitted.decision_function(Xt, top_k=None)
    W = fitted.model_.weights()
    want_labels, want_scores = reference_ranking(W, Xt, 20)
    dense = full.toarray()
    for i in range(Xt.shape[0]):
        for c, s in zip(want_labels[i], want_scores[i]):
            if c >= 0:
                assert dense[i, c] == pytest.approx(s, rel=1e-12)
        assert full[i].nnz == np.count_nonzero(want_labels[i] >= 0)
    # score is P@1.
    assert fitted.score(Xt, Yt) == ostra.metrics(labels, Yt, ks=(1,))["P@1"]
    with pytest.raises(ValueError, match="columns but the model has 20 classes"):
        fitted.score(Xt, Yt[:, :19])


def test_threshold_is_a_filter_of_the_ranking(data, fitted):
    _, _, Xt, _ = data
    all_labels, all_scores = fitted.model_.predict(Xt, k=None)
    for t in (-0.5, 0.0, 0.3):
        labels, scores = fitted.model_.predict(Xt, k=4, threshold=t)
        for i in range(Xt.shape[0]):
            keep = [(c, s) for c, s in zip(all_labels[i], all_scores[i])
                    if c >= 0 and s >= t][:4]
            assert labels[i].tolist() == [c for c, _ in keep] + [-1] * (4 - len(keep))
            assert scores[i][:len(keep)].tolist() == [s for _, s in keep]
        S = fitted.decision_function(Xt, top_k=4, threshold=t)
        assert S.nnz == np.count_nonzero(labels >= 0)
        assert np.all(S.data >= t)


def test_fit_pickle_unpickle_predicts_the_same(data, fitted):
    _, _, Xt, _ = data
    again = pickle.loads(pickle.dumps(fitted))
    assert again.get_params() == fitted.get_params()
    same_ranking(again.predict_topk(Xt, 7), fitted.predict_topk(Xt, 7))
    model = pickle.loads(pickle.dumps(fitted.model_))
    assert model.label_names == fitted.model_.label_names
    assert model.n_weights == fitted.model_.n_weights
    same_ranking(model.predict(Xt, k=7), fitted.model_.predict(Xt, k=7))
    r = repr(fitted.model_)
    assert "K=20" in r and "D=50" in r and f"{fitted.model_.n_weights} weights" in r


def test_unpickling_a_damaged_state_raises(fitted):
    state = fitted.model_.__getstate__()
    data, indices, indptr, (D, K) = state["weights"]
    damaged = [
        dict(state, weights=(data, indices, indptr[:-5], (D, K))),
        dict(state, weights=(data, indices + K, indptr, (D, K))),
        dict(state, weights=(data * np.nan, indices, indptr, (D, K))),
        dict(state, label_names=state["label_names"][:-1]),
    ]
    for bad in damaged:
        model = ostra.Model.__new__(ostra.Model)
        with pytest.raises(ValueError):
            model.__setstate__(bad)


def test_model_from_weights_predicts_as_the_model(trained_model, data):
    model, Xt = trained_model, data[2]
    W = model.weights()
    again = ostra.Model.from_weights(W, label_names=model.label_names)
    assert (again.n_features, again.n_classes, again.n_weights) == (
        model.n_features, model.n_classes, model.n_weights)
    same_ranking(again.predict(Xt, k=6), model.predict(Xt, k=6))
    assert again.weights().toarray().tobytes() == W.toarray().tobytes()
    # Dense, COO and float32 weights are converted; names default to indices.
    small = ostra.Model.from_weights(np.array([[0.5, -1.0], [2.0, 0.0]], dtype=np.float32))
    assert small.label_names == ["0", "1"] and small.n_weights == 3
    assert small.predict(np.array([[1.0]]), k=2)[0].tolist() == [[0, 1]]
    bad = [
        (lambda: ostra.Model.from_weights(sp.csr_matrix((0, 3))), "at least 1 row"),
        (lambda: ostra.Model.from_weights(np.ones((3, 0))), "at least 1 row"),
        (lambda: ostra.Model.from_weights(np.array([[1.0, np.nan]])), "NaN or infinite"),
        (lambda: ostra.Model.from_weights(np.array([[1.0, np.inf]])), "NaN or infinite"),
        (lambda: ostra.Model.from_weights(np.ones((2, 2)), label_names=["a"]), "1 label names"),
        (lambda: ostra.Model.from_weights(np.ones((2, 2)), label_names=["a", "a"]), "twice"),
        (lambda: ostra.Model.from_weights(np.ones((2, 2)), label_names=["a b", "c"]), "blank"),
        (lambda: ostra.Model.from_weights("W"), "scipy sparse matrix or a numpy array"),
        (lambda: ostra.Model.from_weights(np.ones(3)), "2-D"),
    ]
    for case, message in bad:
        with pytest.raises(ValueError, match=message):
            case()
    with pytest.raises(TypeError, match="from_weights"):
        ostra.Model(W)


@pytest.fixture(scope="module")
def trained_model(data):
    X, Y, _, _ = data
    return ostra.fit(X, Y, seed=3, threads=2, label_names=[f"c{c}" for c in range(20)])


def test_prune_drops_exactly_the_weights_below_the_threshold(trained_model, data):
    model, Xt = trained_model, data[2]
    W = model.weights()
    same = model.prune(0)
    assert same.n_weights == model.n_weights and same.label_names == model.label_names
    same_ranking(same.predict(Xt, k=5), model.predict(Xt, k=5))
    dense = W.toarray()
    stored = sp.csr_matrix((np.ones(W.nnz), W.indices, W.indptr), shape=W.shape).toarray() > 0
    for t in (0.01, 0.1, np.median(np.abs(W.data[W.indptr[1]:]))):
        P = model.prune(t).weights()
        kept = stored & (np.abs(dense) >= t)
        kept[0] = stored[0]  # every bias stays, whatever its size
        got = sp.csr_matrix((np.ones(P.nnz), P.indices, P.indptr), shape=P.shape).toarray() > 0
        assert (got == kept).all()
        assert P.toarray()[kept].tobytes() == dense[kept].tobytes()
        assert 0 < P.nnz < W.nnz
    for bad in (-0.1, float("nan"), float("inf"), "a"):
        with pytest.raises(ValueError, match="threshold"):
            model.prune(bad)


def test_info_top_features_and_explain(tmp_path):
    # Classes a, b, c; a has a bias and features 0, 1; b only a bias; c
    # features 1 and 2 with a tie.
    W = sp.csr_matrix(np.array([[0.5, -0.25, 0.0],
                                [2.0, 0.0, 0.0],
                                [-3.0, 0.0, 1.0],
                                [0.0, 0.0, 1.0]]))
    model = ostra.Model.from_weights(W, label_names=["a", "b", "c"])
    info = model.info()
    # D as ostramodel info says it: the bias feature counted.
    assert info["classes"] == 3 and info["features"] == 4 == model.n_features + 1
    assert (info["weights"], info["bias_weights"], info["feature_weights"]) == (6, 2, 4)
    assert info["weights_per_class"] == {"min": 0, "median": 2, "p90": 2, "max": 2}
    assert info["classes_per_feature"] == {"min": 1, "median": 1, "p90": 2, "max": 2}
    assert info["bias_only_classes"] == 1
    assert info["file_bytes"] == 12 * 6 + 8 * 3 and info["memory_bytes"] > 0
    # The figure is the size of the file save writes.
    model.save(tmp_path / "saved")
    assert os.path.getsize(tmp_path / "saved" / "model.0") == info["file_bytes"]
    assert model.top_features("a", 5) == ([(0, 2.0)], [(1, -3.0)])
    assert model.top_features(2, 1) == ([(1, 1.0)], [])  # tie: the lower column
    assert model.top_features("b") == ([], [])
    x = np.array([1.0, 2.0, 0.0])
    score, bias, parts = model.explain(x, "a", n=1)
    assert (score, bias, parts) == (0.5 + 2.0 - 6.0, 0.5, [(1, -6.0)])
    # Twice the same column: one contribution, summed.
    twice = sp.csr_matrix(([1.0, 1.0, 2.0], [0, 0, 1], [0, 3]), shape=(1, 3))
    assert model.explain(twice, "a") == (-1.5, 0.5, [(1, -6.0), (0, 4.0)])
    labels, scores = model.predict(x.reshape(1, -1), k=3)
    for c, s in zip(labels[0], scores[0]):
        assert model.explain(x, int(c))[0] == pytest.approx(s, rel=1e-15, abs=1e-15)
    for bad in (lambda: model.top_features("zz"), lambda: model.top_features(3),
                lambda: model.top_features(0, n=0), lambda: model.explain(np.ones((2, 3)), 0),
                lambda: model.explain(np.array([np.nan, 0, 0]), 0)):
        with pytest.raises(ValueError):
            bad()


def test_predict_checks_columns_values_and_counts(trained_model, data):
    model, Xt = trained_model, data[2]
    wide = sp.hstack([Xt, sp.random(Xt.shape[0], 4, density=0.5, random_state=2)]).tocsr()
    with pytest.raises(ValueError, match="54 columns but the model has 50 features; "
                                         "allow_extra_features=True"):
        model.predict(wide)
    same_ranking(model.predict(wide, allow_extra_features=True), model.predict(Xt))
    with pytest.raises(ValueError, match="49 columns but the model has 50 features"):
        model.predict(Xt[:, :49], allow_extra_features=True)
    for value in (np.nan, np.inf, -np.inf):
        bad = Xt.copy().tolil()
        bad[3, 4] = value
        with pytest.raises(ValueError, match="NaN or infinite"):
            model.predict(bad.tocsr())
    limit = ostra.max_threads()
    assert 1 <= limit <= 4096
    # One rule for threads in fit and predict; every bad count a ValueError.
    X, Y = data[0][:30], data[1][:30, :3]
    for threads in (-1, limit + 1, 10 ** 6, 2 ** 31, 2.5, 2.0, True, "2", None):
        with pytest.raises(ValueError, match="threads must be an integer from 0"):
            model.predict(Xt, threads=threads)
        with pytest.raises(ValueError, match="threads must be an integer from 0"):
            ostra.fit(X, Y, threads=threads)
    for k in (0, -1, 2 ** 31, 2.0, 1.5, True):
        with pytest.raises(ValueError, match="k must be an integer from 1"):
            model.predict(Xt, k=k)
    assert model.predict(Xt, k=3, threads=np.int64(2))[0].shape == (Xt.shape[0], 3)
    for bad in (0, 10 ** 6, 2.0, True):
        with pytest.raises(ValueError, match=r"^n_jobs must be None or a non-zero integer "
                                             r"from -\d+ to \d+ \(-1 every usable CPU, -2 all "
                                             f"but one\\), not {re.escape(repr(bad))}$"):
            ostra.OneVsRest(n_jobs=bad).fit(X, Y)


def test_labels_and_names(data, tmp_path):
    X, Y, _, _ = data
    with pytest.raises(ValueError, match="label name 'x' is given twice"):
        ostra.fit(X[:30], Y[:30, :2], label_names=["x", "x"])
    # The readers' label matrices are 0/1 int32; bool labels train alike.
    path = tmp_path / "d.txt"
    path.write_text("a,b 1:1\nb 2:1\n")
    _, Yr, _ = ostra.read_data(path)
    assert Yr.dtype == np.int32 == ostra.LABEL_DTYPE and set(Yr.data.tolist()) == {1}
    a = ostra.fit(X, Y, seed=1, threads=1)
    b = ostra.fit(X, Y.astype(bool), seed=1, threads=1)
    assert a.weights().toarray().tobytes() == b.weights().toarray().tobytes()


def test_verbose_prints_progress_and_a_summary(tmp_path):
    # Enough classes for a few seconds of training with one thread.
    X, Y, _ = generated(1000, 200, 400, seed=6)
    code = ("import pickle, sys, ostra\n"
            f"X, Y = pickle.load(open({str(tmp_path / 'd.pkl')!r}, 'rb'))\n"
            # A report at every look, so that a short training shows lines.
            "ostra._fit._Progress.every = 0.0\n"
            "ostra.OneVsRest(n_jobs=1, verbose=1).fit(X, Y)\n")
    with open(tmp_path / "d.pkl", "wb") as f:
        pickle.dump((X, Y), f)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         timeout=300, env=os.environ)
    assert out.returncode == 0, out.stderr
    lines = out.stderr.splitlines()
    assert lines[-1].startswith("ostra: trained 400 classes in ")
    assert lines[-1].endswith(" MB") and " weights, " in lines[-1]
    assert len(lines) > 1, "no progress line"
    for line in lines[:-1]:
        assert re.fullmatch(
            r"ostra: \d+/400 classes, [\d.]+ classes/s, [\d.]+ s elapsed, "
            r"([\d.]+ s left|time left unknown)", line), line


def test_clone_and_grid_search_when_sklearn_is_there(data):
    base = pytest.importorskip("sklearn.base")
    model_selection = pytest.importorskip("sklearn.model_selection")
    X, Y, _, _ = data
    est = ostra.OneVsRest(l1=0.2, C=2.0, random_state=1, n_jobs=2)
    copy = base.clone(est)
    assert copy is not est and copy.get_params() == est.get_params()
    grid = model_selection.GridSearchCV(ostra.OneVsRest(random_state=1, n_jobs=2),
                                        {"C": [0.5, 2.0], "l1": [0.05, 0.2]},
                                        scoring=ostra.precision_scorer(3), cv=3)
    grid.fit(X, Y)
    assert set(grid.best_params_) == {"C", "l1"}
    assert 0 < grid.best_score_ <= 1
    assert grid.best_estimator_.classes_.tolist() == list(range(Y.shape[1]))
    # The default scoring is the estimator's own score, P@1.
    plain = model_selection.cross_val_score(ostra.OneVsRest(random_state=1), X, Y, cv=2)
    assert len(plain) == 2 and np.all((0 <= plain) & (plain <= 1))


def test_compiled_half_words_the_thread_rule_as_the_package(fitted):
    # The package checks first; the compiled half keeps the same rule and words.
    x = (np.ones(1), np.zeros(1, np.int32), np.array([0, 1], np.int64))
    with pytest.raises(ValueError, match=r"threads must be an integer from 0 \(every usable CPU\)"):
        ostra.Model.predict(fitted.model_, sp.csr_matrix(np.ones((1, 50))), threads=-1)
    with pytest.raises(ValueError, match=r"threads must be an integer from 0 \(every usable CPU\)"):
        ostra._ostra.predict(fitted.model_._model, *x, 1, -1)


# scikit-learn's conventions, one case per line of docs/python.md's table.

def predict_marks_each_rows_top_k(fitted, Xt, Yt):
    labels, scores = fitted.predict_topk(Xt)
    P = fitted.predict(Xt)
    assert sp.isspmatrix_csr(P) and P.dtype == np.int32 and P.shape == (Xt.shape[0], 20)
    for i in range(Xt.shape[0]):
        assert sorted(P[i].indices.tolist()) == sorted(c for c in labels[i] if c >= 0)
    assert set(P.data.tolist()) == {1}
    # With a threshold, only the classes scoring at least it.
    high = ostra.OneVsRest.from_model(fitted.model_, threshold=0.0).predict(Xt)
    assert high.nnz == np.count_nonzero(scores >= 0.0) < P.nnz


def decision_function_scores_the_same_top_k(fitted, Xt, Yt):
    S = fitted.decision_function(Xt)
    P = fitted.predict(Xt)
    assert S.nnz == P.nnz <= 5 * Xt.shape[0]
    assert S.indptr.tolist() == P.indptr.tolist() and S.indices.tolist() == P.indices.tolist()
    every = fitted.model_.predict(Xt, k=None)[0]
    for top_k in (None, 2):
        want = np.count_nonzero(every[:, :top_k] >= 0)
        assert fitted.decision_function(Xt, top_k=top_k).nnz == want
        assert fitted.predict(Xt, top_k=top_k).nnz == want


def f1_score_takes_predict(fitted, Xt, Yt):
    sk_metrics = pytest.importorskip("sklearn.metrics")
    f1 = sk_metrics.f1_score(Yt, fitted.predict(Xt), average="micro")
    P = fitted.predict(Xt)
    hits = P.multiply(Yt).sum()
    assert f1 == pytest.approx(2 * hits / (P.sum() + Yt.sum()))


def is_a_classifier(fitted, Xt, Yt):
    base = pytest.importorskip("sklearn.base")
    assert base.is_classifier(fitted) and base.is_classifier(ostra.OneVsRest())


def random_state_takes_int_none_or_randomstate(fitted, Xt, Yt):
    X, Y = fitted.train_
    a = ostra.OneVsRest(random_state=np.random.RandomState(3)).fit(X, Y)
    b = ostra.OneVsRest(random_state=np.random.RandomState(3), n_jobs=2).fit(X, Y)
    assert a.model_.weights().data.tobytes() == b.model_.weights().data.tobytes()
    ostra.OneVsRest(random_state=None).fit(X[:40], Y[:40])
    for bad in ("1", 1.5, -1):
        with pytest.raises(ValueError, match="random_state must be"):
            ostra.OneVsRest(random_state=bad).fit(X, Y)


def n_jobs_follows_scikit_learn(fitted, Xt, Yt):
    threads = ostra._estimator._threads_of_jobs
    usable = len(os.sched_getaffinity(0))
    assert (threads(None), threads(-1), threads(3)) == (1, 0, 3)
    assert threads(-2) == max(1, usable - 1) and threads(-usable - 5) == 1
    joblib = pytest.importorskip("joblib")
    with joblib.parallel_backend("threading", n_jobs=3):
        assert threads(None) == 3


def sample_weight_and_predict_proba_say_why_not(fitted, Xt, Yt):
    X, Y = fitted.train_
    with pytest.raises(TypeError, match="no sample_weight: the solver gives every instance"):
        ostra.OneVsRest().fit(X, Y, sample_weight=np.ones(X.shape[0]))
    assert not hasattr(fitted, "predict_proba")
    with pytest.raises(AttributeError, match="squared hinge.*margins, not probabilities"):
        fitted.predict_proba(Xt)


def from_model_wraps_a_model_in_its_label_space(fitted, Xt, Yt):
    same = ostra.OneVsRest.from_model(fitted.model_)
    same_ranking(same.predict_topk(Xt), fitted.predict_topk(Xt))
    assert same.classes_.tolist() == list(range(20)) and same.n_features_in_ == 50
    # Classes named by label indices in another order, as ostrafit numbers
    # them: the estimator's columns are the label indices.
    order = np.random.default_rng(0).permutation(20)
    W = fitted.model_.weights()[:, order]
    shuffled = ostra.Model.from_weights(W, [str(c) for c in order])
    wrapped = ostra.OneVsRest.from_model(shuffled, n_labels=22)
    assert wrapped.classes_.tolist() == list(range(22))
    assert (wrapped.predict_topk(Xt)[0] == fitted.predict_topk(Xt)[0]).all()
    assert (wrapped.predict(Xt)[:, :20] != fitted.predict(Xt)).nnz == 0
    with pytest.raises(ValueError, match="n_labels 19 is below the model's label index 19"):
        ostra.OneVsRest.from_model(shuffled, n_labels=19)


def scorers_rank_as_metrics(fitted, Xt, Yt):
    labels, _ = fitted.predict_topk(Xt, 3)
    X, Y = fitted.train_
    q = ostra.propensity(Y)
    want = ostra.metrics(labels, Yt, ks=(3,), propensity=q)
    assert ostra.precision_scorer(3)(fitted, Xt, Yt) == want["P@3"]
    assert ostra.ndcg_scorer(3)(fitted, Xt, Yt) == want["nDCG@3"]
    assert ostra.psp_scorer(3, q)(fitted, Xt, Yt) == want["PSP@3"]
    # An estimator known only by its decision_function ranks the same.
    class Plain:
        def decision_function(self, X):
            return fitted.decision_function(X, top_k=None)
    assert ostra.precision_scorer(3)(Plain(), Xt, Yt) == want["P@3"]


@pytest.mark.parametrize("convention", [
    predict_marks_each_rows_top_k, decision_function_scores_the_same_top_k,
    f1_score_takes_predict, is_a_classifier, random_state_takes_int_none_or_randomstate,
    n_jobs_follows_scikit_learn, sample_weight_and_predict_proba_say_why_not,
    from_model_wraps_a_model_in_its_label_space, scorers_rank_as_metrics],
    ids=lambda f: f.__name__)
def test_scikit_learn_conventions(convention, data, fitted):
    X, Y, Xt, Yt = data
    fitted.train_ = (X, Y)
    convention(fitted, Xt, Yt)


def test_grid_search_through_a_pipeline_picks_the_best_point(data):
    pipeline = pytest.importorskip("sklearn.pipeline")
    text = pytest.importorskip("sklearn.feature_extraction.text")
    model_selection = pytest.importorskip("sklearn.model_selection")
    X, Y, _, _ = data
    make = lambda: pipeline.make_pipeline(text.TfidfTransformer(),  # noqa: E731
                                          ostra.OneVsRest(random_state=2))
    # The first point trains nothing but biases: a scorer that fails and
    # counts as nan would leave it the best.
    grid = {"onevsrest__l1": [100.0, 0.1, 0.02]}
    cv = model_selection.KFold(3)
    search = model_selection.GridSearchCV(make(), grid, scoring=ostra.precision_scorer(3),
                                          cv=cv, n_jobs=2, error_score="raise")
    search.fit(X, Y)
    means = []
    for l1 in grid["onevsrest__l1"]:
        folds = [ostra.precision_scorer(3)(make().set_params(onevsrest__l1=l1)
                                           .fit(X[tr], Y[tr]), X[te], Y[te])
                 for tr, te in cv.split(X)]
        means.append(np.mean(folds))
    assert search.cv_results_["mean_test_score"].tolist() == pytest.approx(means)
    assert search.best_params_ == {"onevsrest__l1": grid["onevsrest__l1"][int(np.argmax(means))]}
    assert search.best_params_ != {"onevsrest__l1": 100.0}
    scores = model_selection.cross_val_score(make(), X, Y, cv=cv, n_jobs=2,
                                             scoring=ostra.ndcg_scorer(5))
    assert np.all(np.isfinite(scores)) and np.all(scores > 0)
