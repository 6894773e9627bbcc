"""A report page on a trained model: one self-contained HTML file of figures.

    python3 -m ostra.report MODEL_DIR TEST [--train TRAIN] [--apply prep.txt]
        [--compare NAME=P1,P3,P5 ...] [--log FIT_LOG] -o report.html

or ostra.report(model, test, "report.html", train=..., ...). The page shows
P@1..5 and PSP@1..5 (against peers' published figures given by --compare),
accuracy by training frequency of the labels, the weights per class against
its training positives, the pruning curve (weights kept and P@k against
ostramodel prune --below T, computed on the test set) and, with the
training run's log, its slowest classes. Figures are PNG images embedded in
the page; the page is written under a temporary name beside the output and
renamed when complete.

TEST and TRAIN are data files in our format or in the XC form (told by an
XC header "N D L" on the first line), matched to the model's classes by
name (for the XC form: a model trained on ostraprep --from xc output, whose
classes are the label indices). --apply applies a saved ostraprep transform
to the test rows as ostraprep --apply would.
"""

import argparse
import base64
import html
import io
import os
import re
import stat
import sys
import tempfile
import types

import numpy as np
import scipy.sparse as sp

from . import _ostra
from ._data import load_transform, read_data, read_xc
from ._metrics import metrics, propensity
from ._model import Model

_CUT_OFFS = (1, 2, 3, 4, 5)
# The pruning curve is computed on at most this many test rows, so that a
# large test set costs a few seconds per threshold at most.
_PRUNE_ROWS = 20000
# Weight quantiles whose values serve as --below thresholds: about half,
# a fifth, a tenth, a twentieth and a hundredth of the weights are kept.
_PRUNE_QUANTILES = (0.5, 0.8, 0.9, 0.95, 0.99)
_SLOWEST = 15


class ReportError(Exception):
    """A refused input; the message is the one line the program prints."""


def _is_xc(path):
    try:
        with open(path, "rb") as f:
            first = f.readline().split()
    except OSError as e:
        raise ReportError(f"cannot open {path}: {e.strerror}") from None
    return 2 <= len(first) <= 3 and all(t.isdigit() for t in first)


def _model_space(model, path, Y, xc):
    """Y re-indexed so that column c is the model's class c for c < K, the
    file's other labels after them (a test label the model lacks is a miss)."""
    K = model.n_classes
    if xc:
        names = model.label_names
        if not all(re.fullmatch(r"0|[1-9][0-9]*", n) for n in names):
            raise ReportError(f"{path}: an XC file names labels by index, but the model's "
                              f"classes are not label indices (train on ostraprep --from xc "
                              f"output)")
        L = Y.shape[1]
        to_column = np.full(L, -1, dtype=np.int64)
        for c, n in enumerate(names):
            if int(n) < L:
                to_column[int(n)] = c
        others = np.flatnonzero(to_column < 0)
        to_column[others] = K + np.arange(len(others))
        Y = sp.csr_matrix((Y.data, to_column[Y.indices], Y.indptr), shape=(Y.shape[0], K + len(others)))
        Y.sort_indices()
    if Y.nnz > 0 and not np.any(Y.indices < K):
        raise ReportError(f"{path}: none of its {Y.nnz} label occurrences names a class of "
                          f"the model: the two are not in one label space")
    return Y


def _read(path, model, transform=None):
    """(X, Y) of a data file, X at least the model's width, Y in the model's
    class space (see _model_space)."""
    xc = _is_xc(path)
    try:
        if xc:
            X, Y = read_xc(path)
        else:
            X, Y, _ = read_data(path, model.label_names, model.n_features)
    except (OSError, ValueError) as e:
        raise ReportError(str(e)) from None
    if X.shape[1] < model.n_features:
        X = sp.csr_matrix((X.data, X.indices, X.indptr), shape=(X.shape[0], model.n_features))
    if transform is not None:
        X = transform.apply(X)
    return X, _model_space(model, path, Y, xc)


def _parse_compare(text):
    name, sep, values = text.partition("=")
    try:
        figures = [float(v) for v in values.split(",")]
    except ValueError:
        figures = []
    if not sep or not name or len(figures) != 3:
        raise ReportError(f"--compare needs NAME=P1,P3,P5 (three numbers, fractions or per "
                          f"cent), not {text!r}")
    return name, figures


def _per_cent(name, figures):
    """Published figures come as fractions (0.634) or in per cent (63.4)."""
    figures = [float(v) for v in figures]
    if len(figures) != 3 or not all(0 <= v <= 100 for v in figures):
        raise ReportError(f"--compare {name}: three figures from 0 to 100 (or 0 to 1), not "
                          f"{figures}")
    return name, [100 * v for v in figures] if all(v <= 1 for v in figures) else figures


_SOLVER_LINE = re.compile(r"^k=(\d+), #pos=(\d+), .*prod_time=([0-9.eE+-]+), "
                          r"select_time=([0-9.eE+-]+), sub_time=([0-9.eE+-]+)\s*$")


def _read_log(path):
    """The per-class solver lines of an ostrafit log: (class, positives,
    product, selection, sub-problem seconds) for each."""
    rows = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = _SOLVER_LINE.match(line)
                if m:
                    rows.append((int(m[1]), int(m[2]), float(m[3]), float(m[4]), float(m[5])))
    except OSError as e:
        raise ReportError(f"cannot read the training log {path}: {e.strerror}") from None
    if not rows:
        raise ReportError(f"{path}: no per-class solver line (k=..., #pos=...); was the run "
                          f"started with -q?")
    return rows


# --- figures --------------------------------------------------------------

def _png(fig):
    out = io.BytesIO()
    fig.savefig(out, format="png", dpi=100)
    import matplotlib.pyplot as plt
    plt.close(fig)
    return base64.b64encode(out.getvalue()).decode("ascii")


def _precision_figure(plt, values, with_psp, compare):
    fig, ax = plt.subplots(figsize=(6.4, 4))
    ks = list(_CUT_OFFS)
    ax.plot(ks, [100 * values[f"P@{k}"] for k in ks], "o-", label="P@k")
    if with_psp:
        ax.plot(ks, [100 * values[f"PSP@{k}"] for k in ks], "s-", label="PSP@k")
    for name, figures in compare:
        ax.plot([1, 3, 5], figures, "x--", label=f"{name} (P@1, P@3, P@5)")
    ax.set_title("Precision at k on the test set")
    ax.set_xlabel("cut-off k (top predictions per instance)")
    ax.set_ylabel("precision (%)")
    ax.set_xticks(ks)
    ax.set_ylim(bottom=0)
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    return _png(fig)


def _frequency_figure(plt, buckets):
    fig, ax = plt.subplots(figsize=(7.2, 4))
    x = np.arange(len(buckets))
    width = 0.2
    series = [("P@1", "precision", 0), ("P@5", "precision", 4), ("R@1", "recall", 0),
              ("R@5", "recall", 4)]
    for i, (name, key, a) in enumerate(series):
        ax.bar(x + (i - 1.5) * width, [100 * b[key][a] for b in buckets], width, label=name)
    ax.set_xticks(x)
    ax.set_xticklabels([f"{b['low']}-{b['high']}\n{b['labels']} labels" for b in buckets])
    ax.set_title("Accuracy by training frequency of the labels")
    ax.set_xlabel("bucket: training instances per label (test labels in the bucket)")
    ax.set_ylabel("part of the overall metric (percentage points)")
    ax.grid(axis="y", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    return _png(fig)


def _weights_figure(plt, positives, weights):
    fig, ax = plt.subplots(figsize=(6.4, 4))
    shown = (positives > 0) & (weights > 0)
    ax.scatter(positives[shown], weights[shown], s=8, alpha=0.5)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_title("Model size per class against its training positives")
    ax.set_xlabel("training instances carrying the class (log scale)")
    ax.set_ylabel("stored weights outside the bias (log scale)")
    ax.grid(alpha=0.3, which="both")
    fig.tight_layout()
    return _png(fig), int(np.count_nonzero(~shown))


def _pruning_figure(plt, curve, unpruned):
    fig, ax = plt.subplots(figsize=(6.4, 4))
    t = [c["below"] for c in curve]
    for k, style in ((1, "o-"), (3, "s-"), (5, "^-")):
        line, = ax.plot(t, [100 * c[f"P@{k}"] for c in curve], style, label=f"P@{k}")
        ax.axhline(100 * unpruned[f"P@{k}"], color=line.get_color(), ls=":", lw=1)
    ax.set_xscale("log")
    ax.set_title("Pruning: accuracy and size against --below T")
    ax.set_xlabel("threshold T: weights with |w| < T dropped (log scale)")
    ax.set_ylabel("precision (%)")
    ax.set_ylim(bottom=0)
    ax.grid(alpha=0.3, which="both")
    kept = ax.twinx()
    kept.plot(t, [100 * c["kept"] for c in curve], "k--", label="weights kept")
    kept.set_ylabel("weights kept (% of the model's)")
    kept.set_ylim(0, 105)
    lines = ax.get_legend_handles_labels()
    more = kept.get_legend_handles_labels()
    ax.legend(lines[0] + more[0], lines[1] + more[1], loc="lower left")
    fig.tight_layout()
    return _png(fig)


def _slowest_figure(plt, rows, names):
    fig, ax = plt.subplots(figsize=(7.2, 4.8))
    slow = sorted(rows, key=lambda r: -(r[2] + r[3] + r[4]))[:_SLOWEST][::-1]
    y = np.arange(len(slow))
    left = np.zeros(len(slow))
    for i, part in enumerate(("products", "candidate selection", "sub-problems")):
        seconds = np.array([r[2 + i] for r in slow])
        ax.barh(y, seconds, left=left, label=part)
        left += seconds
    label = [f"{names[r[0]] if r[0] < len(names) else r[0]} ({r[1]} pos.)" for r in slow]
    ax.set_yticks(y)
    ax.set_yticklabels(label, fontsize=8)
    ax.set_title(f"The {len(slow)} slowest classes of the training run")
    ax.set_xlabel("solver time (s, per class)")
    ax.set_ylabel("class (training positives)")
    ax.grid(axis="x", alpha=0.3)
    # Room on the right for the legend: the shortest bars are at the bottom.
    ax.set_xlim(0, 1.4 * left.max() if len(slow) else 1)
    ax.legend(loc="lower right")
    fig.tight_layout()
    return _png(fig)


# --- the page -------------------------------------------------------------

def _table(header, rows):
    out = ["<table><tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in header) + "</tr>"]
    for r in rows:
        out.append("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in r) + "</tr>")
    return "\n".join(out) + "</table>"


def _figure(png, title, caption):
    return (f'<figure><img alt="{html.escape(title)}" src="data:image/png;base64,{png}">'
            f"<figcaption>{html.escape(caption)}</figcaption></figure>")


_STYLE = """body{font-family:sans-serif;max-width:60em;margin:1em auto;color:#222}
figure{margin:1.5em 0}figcaption{color:#555;font-size:90%}
table{border-collapse:collapse;margin:0.5em 0}td,th{border:1px solid #ccc;padding:2px 6px;
text-align:right}.note{color:#777}"""


def _refuse_output_over_inputs(path, inputs):
    for name in inputs:
        try:
            same = os.path.samefile(path, name)
        except OSError:
            continue  # one of the two does not exist
        if same:
            raise ReportError(f"the output {path} is the input {name}")


def _write_atomically(path, text):
    """Writes text to path under a temporary name beside it, renamed when
    complete; a FIFO, a device or "-" is written in place."""
    if path == "-":
        sys.stdout.write(text)
        return
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        mode = None
    except OSError as e:
        raise ReportError(f"cannot write {path}: {e.strerror}") from None
    try:
        if mode is not None and not stat.S_ISREG(mode):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return
        folder = os.path.dirname(os.path.abspath(path))
        fd, temporary = tempfile.mkstemp(prefix=os.path.basename(path) + ".tmp-", dir=folder)
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(text)
            os.chmod(temporary, 0o666 & ~_umask())
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
    except OSError as e:
        raise ReportError(f"cannot write {path}: {e.strerror}") from None


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def report(model, test, output, train=None, apply=None, compare=(), log=None, threads=0,
           buckets=5):
    """Writes the report page of a model on a test file to output (a path).

    model: a model directory or readable model path (or an ostra.Model);
    test, train: data files (ours or the XC form); apply: an ostraprep
    transform file applied to the test rows; compare: NAME=P1,P3,P5 texts
    or (name, (p1, p3, p5)) pairs of published figures (fractions or per
    cent); log: the standard error of the ostrafit run; buckets: the
    frequency buckets. Without train there is no PSP@k, frequency table or
    weights figure; without log no slowest-classes figure. Returns the
    figures' titles. A refused input raises ValueError (OSError for a file
    that cannot be read), with one line naming the file.
    """
    try:
        return _report(model, test, output, train, apply, compare, log, threads, buckets)
    except ReportError as e:
        raise ValueError(str(e)) from None


def _report(model_path, test, output, train, apply, compare, log, threads, buckets):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    if isinstance(buckets, bool) or not isinstance(buckets, int) or buckets < 1:
        raise ReportError(f"buckets must be a whole number of at least 1, not {buckets!r}")
    compare = [_per_cent(*(_parse_compare(c) if isinstance(c, str) else c)) for c in compare]
    inputs = [str(p) for p in (test, train, apply, log) if p]
    if isinstance(model_path, Model):
        model, model_name = model_path, "(in memory)"
    else:
        model_name = str(model_path)
        inputs.append(model_name)
        if os.path.isdir(model_name):
            inputs += [os.path.join(model_name, f) for f in os.listdir(model_name)]
        try:
            model = Model.load(model_name)
        except (OSError, ValueError) as e:
            raise ReportError(str(e)) from None
    output = str(output)
    _refuse_output_over_inputs(output, inputs)
    rows_log = _read_log(log) if log else None
    try:
        transform = load_transform(apply) if apply else None
    except (OSError, ValueError) as e:
        raise ReportError(str(e)) from None
    X, Y = _read(test, model, transform)
    if Y.nnz == 0:
        raise ReportError(f"{test}: no instance carries a label, so there is nothing to measure")
    K = model.n_classes
    q = None
    counts = None
    if train:
        _, Y_train = _read(train, model)
        counts = np.bincount(Y_train.indices[Y_train.indices < K], minlength=Y.shape[1])
        counts = counts[:Y.shape[1]].astype(np.int64)
        q = _ostra.inverse_propensity(counts.tolist(), Y_train.shape[0], 0.55, 1.5)

    # Y is in the model's class space (see _model_space).
    labels, _ = model.predict(X, k=5, threads=threads, allow_extra_features=True,
                              class_numbers=True)
    W = model.weights()
    values = metrics(labels, Y, ks=_CUT_OFFS, propensity=q)
    sections = []
    titles = []

    def add(png, title, caption):
        titles.append(title)
        sections.append(_figure(png, title, caption))

    add(_precision_figure(plt, values, q is not None, compare), "Precision at k",
        "Higher is better; PSP@k weighs each hit by the rarity of its label in the training "
        "set, so it falls behind P@k when the rare labels are missed; dashed lines are the "
        "figures given with --compare.")

    table_html = ""
    if counts is not None:
        y_indices = np.ascontiguousarray(Y.indices, dtype=np.int32)
        y_indptr = np.ascontiguousarray(Y.indptr, dtype=np.int64)
        table = _ostra.frequency_table(np.ascontiguousarray(labels, dtype=np.int32), y_indices,
                                       y_indptr, counts.tolist(), buckets, list(_CUT_OFFS))
        add(_frequency_figure(plt, table), "Accuracy by training frequency",
            f"The labels in {buckets} buckets of equal training occurrences, rarest left; "
            f"each bar is the bucket's part of the overall metric, so the bars of one colour "
            f"add up to P@k or R@k: a tall right end means the frequent labels carry the score.")
        table_html = _table(
            ["bucket", "training instances per label", "test labels", "test occurrences",
             "share of hits @5", "P@1", "P@5", "R@5", "coverage@5"],
            [(i + 1, f"{b['low']}-{b['high']}", b["labels"], b["occurrences"],
              f"{b['hit_share'][4]:.3f}", f"{b['precision'][0]:.4f}",
              f"{b['precision'][4]:.4f}", f"{b['recall'][4]:.4f}",
              f"{b['coverage'][4]:.3f}") for i, b in enumerate(table)])

        per_class = np.bincount(W.indices[W.indptr[1]:], minlength=K)
        png, hidden = _weights_figure(plt, counts[:K].astype(float), per_class.astype(float))
        add(png, "Weights per class",
            "One point per class; a cloud rising to the right means the frequent classes take "
            "most of the model's size"
            + (f" ({hidden} classes without a training positive or a weight outside the bias "
               f"are not drawn)." if hidden else "."))

    magnitudes = np.abs(W.data[W.indptr[1]:])
    thresholds = sorted({float(f"{t:.2g}") for t in np.quantile(magnitudes, _PRUNE_QUANTILES)
                         if t > 0}) if magnitudes.size else []
    if thresholds:
        rows = min(X.shape[0], _PRUNE_ROWS)
        sample = np.linspace(0, X.shape[0] - 1, rows).astype(np.int64)
        X_s, Y_s = X[sample], Y[sample]
        unpruned = metrics(model.predict(X_s, k=5, threads=threads, allow_extra_features=True,
                                         class_numbers=True)[0], Y_s, ks=(1, 3, 5))
        curve = []
        for t in thresholds:
            pruned = model.prune(t)
            got = metrics(pruned.predict(X_s, k=5, threads=threads, allow_extra_features=True,
                                         class_numbers=True)[0], Y_s, ks=(1, 3, 5))
            got["below"] = t
            got["kept"] = pruned.n_weights / model.n_weights
            curve.append(got)
        add(_pruning_figure(plt, curve, unpruned), "Pruning curve",
            f"Each point is ostramodel prune --below T measured on "
            f"{'the test set' if rows == X.shape[0] else f'{rows} test rows'}: the dotted "
            f"lines are the unpruned model's P@k; pick the largest T whose P@k stays near "
            f"them and read its size on the dashed line.")

    if rows_log is not None:
        add(_slowest_figure(plt, rows_log, model.label_names), "Slowest classes",
            "The classes that took the solver longest in the training run, split by stage; a "
            "few classes far ahead of the rest make the run's tail, and their positives say "
            "whether it is the frequent ones.")

    info = model.info()
    summary = _table(
        ["model", "classes", "features", "weights", "test instances", "P@1", "P@3", "P@5"]
        + (["PSP@1", "PSP@3", "PSP@5"] if q is not None else []),
        [[model_name, info["classes"], info["features"], info["weights"], X.shape[0]]
         + [f"{values[f'P@{k}']:.4f}" for k in (1, 3, 5)]
         + ([f"{values[f'PSP@{k}']:.4f}" for k in (1, 3, 5)] if q is not None else [])])
    notes = []
    if train is None:
        notes.append("Without --train: no PSP@k, no frequency buckets, no weights per class.")
    if log is None:
        notes.append("Without --log: no slowest classes.")
    page = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            f"<title>Model report: {html.escape(model_name)}</title>"
            f"<style>{_STYLE}</style></head><body>\n"
            f"<h1>Model report</h1>\n{summary}\n"
            + "".join(f'<p class="note">{html.escape(n)}</p>' for n in notes)
            + "\n".join(sections)
            + (f"\n<h2>By training frequency</h2>\n{table_html}" if table_html else "")
            + "\n</body></html>\n")
    _write_atomically(output, page)
    return titles


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line and status 1, as every program of the project refuses.
        print(f"ostra.report: {message} ({self.prog} -h for help)", file=sys.stderr)
        sys.exit(1)


def main(argv=None):
    parser = _Parser(
        prog="python3 -m ostra.report",
        description="Write one self-contained HTML page of figures on a trained model.")
    parser.add_argument("model", metavar="MODEL_DIR", help="a model directory or readable model")
    parser.add_argument("test", metavar="TEST", help="a labelled test file (ours or XC form)")
    parser.add_argument("-o", "--output", required=True, help="the HTML file to write")
    parser.add_argument("--train", help="the training file: PSP@k, frequency buckets, weights")
    parser.add_argument("--apply", help="an ostraprep --save transform applied to TEST")
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=P1,P3,P5",
                        help="published figures drawn beside ours (repeatable)")
    parser.add_argument("--log", help="the standard error of the ostrafit run")
    parser.add_argument("--buckets", type=int, default=5, help="frequency buckets (default 5)")
    parser.add_argument("-t", "--threads", type=int, default=0, help="scoring threads")
    if not (sys.argv[1:] if argv is None else argv):
        parser.print_help(sys.stderr)
        return 0
    args = parser.parse_args(argv)
    try:
        report(args.model, args.test, args.output, train=args.train, apply=args.apply,
               compare=args.compare, log=args.log, threads=args.threads, buckets=args.buckets)
    except (OSError, ValueError) as e:
        print(f"ostra.report: {e}", file=sys.stderr)
        return 1
    return 0


class _CallableModule(types.ModuleType):
    """ostra.report(...) calls report(...), while python3 -m ostra.report
    runs the program."""

    def __call__(self, *args, **kwargs):
        return report(*args, **kwargs)


sys.modules[__name__].__class__ = _CallableModule

if __name__ == "__main__":
    sys.exit(main())
