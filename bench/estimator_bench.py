"""OneVsRest.predict and decision_function against another build of the
package (the commit before), on one generated topic set, in one run.

  PYTHONPATH=BUILD/python /usr/bin/python3 bench/estimator_bench.py BUILD BEFORE \
      [-n TEST_ROWS] [-k K] [-t T] [-r ROUNDS]

BEFORE is the other build's package folder (its BUILD/python). One model is
trained once (ostra.fit on the set's training part) and saved; each
measurement is a fresh process of either side that loads it, wraps it in the
estimator with n_jobs=T and times one call on the test rows, with the peak
resident memory of that process. The sides alternate within each round.
Calls: predict(Xt) and decision_function(Xt) at their defaults, and
decision_function(Xt, top_k=None) (every candidate class of every row).
Prints every measurement, then medians and the ratios now / before.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import ostra

WORKER = r"""
import resource, sys, time
import numpy as np
import ostra
call, threads = sys.argv[1], int(sys.argv[2])
model = ostra.Model.load("model_dir.b")
Xt, _, _ = ostra.read_data("test.txt", label_names=model.label_names,
                           n_features=model.n_features)
if hasattr(ostra.OneVsRest, "from_model"):
    est = ostra.OneVsRest.from_model(model, n_jobs=threads)
else:  # the estimator before from_model: its fitted attributes by hand
    est = ostra.OneVsRest(n_jobs=threads)
    est.model_, est.classes_ = model, np.arange(model.n_classes)
    est.n_features_in_, est.label_names_ = model.n_features, model.label_names
method, kwargs = {"predict": ("predict", {}), "decision_function": ("decision_function", {}),
                  "all": ("decision_function", {"top_k": None})}[call]
start = time.perf_counter()
out = getattr(est, method)(Xt, allow_extra_features=True, **kwargs)
seconds = time.perf_counter() - start
print(seconds, out.nnz, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("before")
    p.add_argument("-n", type=int, default=20000)
    p.add_argument("-k", type=int, default=2000)
    p.add_argument("-t", type=int, default=4)
    p.add_argument("-r", type=int, default=3)
    a = p.parse_args()
    build = os.path.abspath(a.build)
    sides = {"before": os.path.abspath(a.before), "now": os.path.join(build, "python")}
    work = tempfile.mkdtemp(prefix="ostra_estimator_bench.")
    os.chdir(work)
    subprocess.run([f"{build}/tools/gen_data", "--topics", "-n", str(a.n), "-t", str(a.n),
                    "-d", "20000", "-k", str(a.k), "-f", "50", "-a", "0.8", "-s", "3",
                    "train.txt", "test.txt"], check=True, capture_output=True)
    X, Y, names = ostra.read_data("train.txt")
    ostra.fit(X, Y, threads=a.t, seed=1, label_names=names).save("model_dir.b")
    print(f"train N={X.shape[0]} K={len(names)}; test rows={a.n}; T={a.t}", flush=True)

    runs = {}
    for r in range(a.r):
        for call in ("predict", "decision_function", "all"):
            for side in (("before", "now") if r % 2 == 0 else ("now", "before")):
                env = dict(os.environ, PYTHONPATH=sides[side])
                out = subprocess.run([sys.executable, "-c", WORKER, call, str(a.t)], env=env,
                                     capture_output=True, text=True)
                assert out.returncode == 0, out.stderr[-2000:]
                seconds, nnz, mb = out.stdout.split()
                runs.setdefault((call, side), []).append((float(seconds), int(nnz), float(mb)))
                print(f"round {r + 1} {call:17s} {side:6s} {float(seconds):8.3f} s  "
                      f"{int(nnz):>11} entries  peak {float(mb):8.0f} MB", flush=True)
    med = statistics.median
    for call in ("predict", "decision_function", "all"):
        b = runs[(call, "before")]
        n = runs[(call, "now")]
        tb, tn = med(x[0] for x in b), med(x[0] for x in n)
        mb, mn = med(x[2] for x in b), med(x[2] for x in n)
        print(f"{call}: {tn:.3f} s / {tb:.3f} s = {tn / tb:.3f}; peak {mn:.0f} MB / {mb:.0f} MB "
              f"= {mn / mb:.3f}; entries {n[0][1]} / {b[0][1]}")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
