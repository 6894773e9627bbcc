"""The Python package beside the programs, on one generated set, in one run.

  PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD \
      [-n N] [-d D] [-k K] [-f FEATURES_PER_ROW] [-a EXPONENT] [-t T] [-r ROUNDS]

Per round, alternating the two sides:
  training: ostra.fit(X, Y, threads=T) (conversion from scipy included)
            against mpiexec -n 2 ostrafit -n T (its own "overall train time",
            and the whole run: start-up, reading, training, writing);
  scoring:  ostrapredict -k 5 -t T on the test file and the model (its whole
            run: loading the model, reading, ranking, the metrics) against
            the same in the package (Model.load, read_data, model.predict,
            metrics), and model.predict alone.
Prints every round and the medians and ratios (package / program).
"""
import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time

import ostra


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("-n", type=int, default=100000)
    p.add_argument("-d", type=int, default=100000)
    p.add_argument("-k", type=int, default=20000)
    p.add_argument("-f", type=int, default=20)
    p.add_argument("-a", type=float, default=1.0)
    p.add_argument("-t", type=int, default=4)
    p.add_argument("-r", type=int, default=3)
    a = p.parse_args()
    build = os.path.abspath(a.build)
    # The project's mpiexec flags, as the shell scripts get them.
    deps = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "deps.sh")
    flags = subprocess.run(["bash", "-c", 'source "$0" && ostra_mpiexec_flags', deps],
                           capture_output=True, text=True, check=True).stdout.split()
    work = tempfile.mkdtemp(prefix="ostra_python_bench.")
    os.chdir(work)
    subprocess.run([f"{build}/tools/gen_data", "-n", str(a.n), "-t", str(a.n // 5), "-d",
                    str(a.d), "-k", str(a.k), "-f", str(a.f), "-a", str(a.a), "-s", "11", "train.txt",
                    "test.txt"],
                   check=True)
    X, Y, names = ostra.read_data("train.txt")
    Xt, _, _ = ostra.read_data("test.txt")
    print(f"N={X.shape[0]} D={X.shape[1] + 1} K={len(names)} test={Xt.shape[0]} T={a.t}")

    fit, prog_train, prog_wall, pred, pipeline, prog_pred = [], [], [], [], [], []
    convert = []
    for r in range(a.r):
        # The checks and copies fit makes of the scipy matrices before it
        # calls in (its share of the fit time below).
        start = time.perf_counter()
        ostra._checks.rows(X, "X")
        ostra._checks.label_rows(Y, "Y")
        convert.append(time.perf_counter() - start)

        start = time.perf_counter()
        model = ostra.fit(X, Y, threads=a.t, label_names=names)
        fit.append(time.perf_counter() - start)

        start = time.perf_counter()
        out = subprocess.run(["mpiexec"] + flags + ["-n", "2", f"{build}/train/ostrafit",
                              "-n", str(a.t), "train.txt", "m"], capture_output=True, text=True)
        prog_wall.append(time.perf_counter() - start)
        assert out.returncode == 0, out.stderr[-2000:]
        prog_train.append(float(re.search(r"overall train time=(\S+)", out.stderr).group(1)))

        model.save("model_dir.py")
        start = time.perf_counter()
        loaded = ostra.Model.load("model_dir.py")
        Xt, Yt, _ = ostra.read_data("test.txt", label_names=loaded.label_names,
                                    n_features=loaded.n_features)
        begin_predict = time.perf_counter()
        # The test file may hold features the training file lacks, which
        # ostrapredict ignores too.
        labels, _ = loaded.predict(Xt, k=5, threads=a.t, allow_extra_features=True,
                                   class_numbers=True)
        pred.append(time.perf_counter() - begin_predict)
        ostra.metrics(labels, Yt)
        pipeline.append(time.perf_counter() - start)

        start = time.perf_counter()
        out = subprocess.run([f"{build}/predict/ostrapredict", "-k", "5", "-t", str(a.t),
                              "test.txt", "model_dir.py"], capture_output=True, text=True)
        prog_pred.append(time.perf_counter() - start)
        assert out.returncode == 0, out.stderr[-2000:]
        print(f"round {r + 1}: fit {fit[-1]:.2f} s, ostrafit train {prog_train[-1]:.2f} s "
              f"(wall {prog_wall[-1]:.2f} s); load+read+predict+metrics {pipeline[-1]:.3f} s "
              f"(predict {pred[-1]:.3f} s), ostrapredict {prog_pred[-1]:.3f} s", flush=True)

    med = statistics.median
    print(f"median conversion from scipy in fit = {med(convert):.2f} s")
    print(f"median fit / ostrafit train time = {med(fit):.2f} / {med(prog_train):.2f} = "
          f"{med(fit) / med(prog_train):.3f}")
    print(f"median fit / ostrafit wall time  = {med(fit):.2f} / {med(prog_wall):.2f} = "
          f"{med(fit) / med(prog_wall):.3f}")
    print(f"median load+read+predict+metrics / ostrapredict = {med(pipeline):.3f} / "
          f"{med(prog_pred):.3f} = {med(pipeline) / med(prog_pred):.3f}")
    print(f"median predict alone / ostrapredict = {med(pred):.3f} / {med(prog_pred):.3f} = "
          f"{med(pred) / med(prog_pred):.3f}")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
