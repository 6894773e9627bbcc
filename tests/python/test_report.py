"""The report page: its figures and numbers, the page as Chromium renders
it, the XC form with a transform, and the inputs it refuses."""
import base64
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

import matplotlib.image
import numpy as np
import pytest

import ostra
from test_files import prep, write_xc
from test_ostra import PREDICT, PROGRAM_ENV, generated, run_fit, run_predict, write_data

CHROMIUM = "/usr/bin/chromium"
ALL_FIGURES = ["Precision at k", "Accuracy by training frequency", "Weights per class",
               "Pruning curve", "Slowest classes"]


@pytest.fixture(scope="module")
def trained(tmp_path_factory):
    """A generated set trained by ostrafit, with the run's log."""
    work = tmp_path_factory.mktemp("report")
    X, Y, names = generated(400, 60, 25, seed=3)
    write_data(work / "train.txt", X, Y, names)
    Xt, Yt, _ = generated(150, 70, 30, seed=4)  # 5 class names the model lacks
    write_data(work / "test.txt", Xt, Yt, [f"c{c}" for c in range(30)])
    (work / "fit.log").write_text(run_fit(["-n", "1", "train.txt", "m"], work))
    return work


def run_report(args, cwd):
    return subprocess.run([sys.executable, "-m", "ostra.report"] + [str(a) for a in args],
                          cwd=cwd, capture_output=True, text=True, timeout=300)


class Page(HTMLParser):
    """The page's images (alt, decoded PNG) and figure captions."""

    def __init__(self, text):
        super().__init__()
        self.images, self.captions, self._in_caption = [], [], False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "img":
            src = attrs.get("src", "")
            assert src.startswith("data:image/png;base64,"), src[:40]
            png = base64.b64decode(src.split(",", 1)[1])
            self.images.append((attrs.get("alt"), png))
        self._in_caption = tag == "figcaption"

    def handle_data(self, data):
        if self._in_caption and data.strip():
            self.captions.append(data.strip())
            self._in_caption = False


def pixels(png):
    """RGB values 0..255 of a PNG, H x W x 3."""
    return (matplotlib.image.imread(io.BytesIO(png), format="png")[..., :3] * 255).round()


def chromium(args, folder):
    """Headless Chromium with a fresh profile in a new folder inside folder,
    offline; returns its run."""
    profile = tempfile.mkdtemp(prefix="chromium-", dir=folder)
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses root without it
    # Its caches and settings (dconf, fonts) go to the profile's folder too.
    # Without the sanitizer run-times the sanitizer build preloads into the
    # interpreter (PROGRAM_ENV), which would make the browser crawl.
    env = dict(PROGRAM_ENV, HOME=profile, XDG_CACHE_HOME=profile, XDG_CONFIG_HOME=profile)
    try:
        return subprocess.run([CHROMIUM] + flags + args, capture_output=True, text=True,
                              timeout=120, env=env)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def test_page_holds_every_figure_and_the_programs_figures(trained):
    out = run_report(["model_dir.m", "test.txt", "--train", "train.txt", "--log", "fit.log",
                      "--compare", "peer=.5,.3,.2", "-o", "report.html"], trained)
    assert out.returncode == 0, out.stderr
    assert out.stderr == ""
    page = (trained / "report.html").read_text()
    parsed = Page(page)
    assert [alt for alt, _ in parsed.images] == ALL_FIGURES
    assert len(parsed.captions) == len(ALL_FIGURES)
    for alt, png in parsed.images:
        rgb = pixels(png)
        # Not blank: many pixels away from white, in several colours.
        assert (rgb.min(axis=2) < 200).mean() > 0.01, alt
        assert len(np.unique(rgb.reshape(-1, 3), axis=0)) > 20, alt
    # The summary's figures are ostrapredict's.
    expected = run_predict(["-p", "train.txt", "test.txt", "model_dir.m"], trained)
    for name in ("P@1", "P@3", "P@5", "PSP@1", "PSP@5"):
        header = re.findall(r"<th>([^<]*)</th>", page)
        cells = re.findall(r"<td>([^<]*)</td>", page)
        assert abs(float(cells[header.index(name)]) - float(expected[name])) < 5e-5, name
    # The frequency table is ostrapredict --by-frequency's.
    table = json.loads(subprocess.run(
        [PREDICT, "-p", "train.txt", "--by-frequency", "--json", "test.txt", "model_dir.m"],
        cwd=trained, capture_output=True, text=True, timeout=120,
        env=PROGRAM_ENV).stdout)["by_frequency"]["buckets"]
    last = re.findall(r"<table>.*?</table>", page, re.S)[-1]
    rows = [re.findall(r"<td>([^<]*)</td>", r) for r in last.split("</tr>")[1:-1]]
    assert len(rows) == len(table)
    for row, bucket in zip(rows, table):
        assert row[1] == f"{bucket['low']}-{bucket['high']}"
        assert [int(row[2]), int(row[3])] == [bucket["labels"], bucket["occurrences"]]
        assert float(row[5]) == round(bucket["precision"][0], 4)
        assert float(row[7]) == round(bucket["recall"][-1], 4)  # R@5
    assert not [f for f in os.listdir(trained) if ".tmp-" in f]


@pytest.mark.skipif(not os.path.exists(CHROMIUM), reason="Debian's chromium is not installed")
def test_page_renders_in_chromium_with_every_figure(trained, tmp_path):
    out = run_report(["model_dir.m", "test.txt", "--train", "train.txt", "--log", "fit.log",
                      "-o", tmp_path / "report.html"], trained)
    assert out.returncode == 0, out.stderr
    url = (tmp_path / "report.html").as_uri()
    dom = chromium(["--dump-dom", url], tmp_path)
    assert dom.returncode == 0, dom.stderr
    images = re.findall(r'<img alt="([^"]*)" src="data:image/png;base64,([^"]*)"', dom.stdout)
    assert [alt for alt, _ in images] == ALL_FIGURES
    assert all(len(data) > 1000 for _, data in images)
    shot = chromium(["--window-size=1000,4000", f"--screenshot={tmp_path / 'shot.png'}", url],
                    tmp_path)
    assert shot.returncode == 0, shot.stderr
    rgb = pixels((tmp_path / "shot.png").read_bytes())
    assert rgb.shape[:2] == (4000, 1000)
    assert (rgb.min(axis=2) < 200).mean() > 0.02
    # The figures' bars and lines were drawn: matplotlib's first colour
    # (31, 119, 180) covers a visible area of the screenshot.
    blue = (np.abs(rgb - [31, 119, 180]).max(axis=2) <= 8).sum()
    assert blue > 2000


def test_function_form_without_train_or_log(trained, tmp_path):
    titles = ostra.report(trained / "model_dir.m", trained / "test.txt", tmp_path / "r.html")
    assert titles == ["Precision at k", "Pruning curve"]
    page = (tmp_path / "r.html").read_text()
    assert [alt for alt, _ in Page(page).images] == titles
    assert "Without --train" in page and "PSP@1" not in page


def test_xc_test_file_with_a_transform_reports_as_the_prepared_file(tmp_path):
    X, Y, _ = generated(300, 40, 14, seed=21)
    Xt, Yt, _ = generated(80, 40, 14, seed=22)
    write_xc(tmp_path / "train.xc", X, Y)
    write_xc(tmp_path / "test.xc", Xt, Yt)
    prep(["--from", "xc", "--tfidf", "--l2", "--save", "prep.txt", "train.xc", "train.txt"],
         tmp_path)
    prep(["--from", "xc", "--apply", "prep.txt", "test.xc", "test.txt"], tmp_path)
    run_fit(["-n", "1", "train.txt", "x"], tmp_path)
    ostra.report(tmp_path / "model_dir.x", tmp_path / "test.xc", tmp_path / "a.html",
                 train=tmp_path / "train.xc", apply=tmp_path / "prep.txt")
    ostra.report(tmp_path / "model_dir.x", tmp_path / "test.txt", tmp_path / "b.html",
                 train=tmp_path / "train.txt")

    def tables(name):
        page = (tmp_path / name).read_text()
        return re.findall(r"<table>.*?</table>", page, re.S)

    # The summary (past the model cell) and the frequency table agree.
    assert tables("a.html")[1:] == tables("b.html")[1:]
    assert tables("a.html")[0].split("</td>", 1)[1] == tables("b.html")[0].split("</td>", 1)[1]


def test_bad_inputs_refused_with_one_line(trained):
    (trained / "other.txt").write_text("x 1:1\ny 2:1\n")
    (trained / "keep.html").write_text("an older report\n")
    cases = [
        (["m", "other.txt"], "other.txt: none of its 2 label occurrences names a class of the "
                             "model: the two are not in one label space"),
        (["model_dir.missing", "test.txt"], "model_dir.missing"),
        (["m", "missing.txt"], "cannot open missing.txt: No such file or directory"),
        (["m", "test.txt", "--buckets", "0"], "buckets must be a whole number of at least 1"),
        (["m", "test.txt", "--compare", "peer=0.5,0.3"], "--compare needs NAME=P1,P3,P5"),
        (["m", "test.txt", "--compare", "peer=50,30,200"], "three figures from 0 to 100"),
        (["m", "test.txt", "--log", "test.txt"], "test.txt: no per-class solver line"),
        (["m", "test.txt", "--unknown"], "unrecognized arguments: --unknown"),
    ]
    for args, message in cases:
        model = "model_dir.m" if args[0] == "m" else args[0]
        out = run_report([model] + args[1:] + ["-o", "keep.html"], trained)
        assert out.returncode == 1, args
        assert out.stderr.count("\n") == 1 and message in out.stderr, (args, out.stderr)
        assert out.stdout == ""
        # A failed run leaves the older page as it was, and no temporary file.
        assert (trained / "keep.html").read_text() == "an older report\n"
    assert not [f for f in os.listdir(trained) if ".tmp-" in f]
    # An output that is an input is refused before anything is written.
    out = run_report(["model_dir.m", "test.txt", "-o", "test.txt"], trained)
    assert out.returncode == 1 and "the output test.txt is the input test.txt" in out.stderr
    assert (trained / "test.txt").read_text().startswith("c")
