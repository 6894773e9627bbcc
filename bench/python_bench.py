"""The Python package beside the programs, on one generated set, in one run.

  PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD \
      [-n N] [-d D] [-k K] [-t T] [-r ROUNDS]

Per round, alternating the two sides:
  training: ostra.fit(X, Y, threads=T) (conversion from scipy included)
            against mpiexec -n 2 ostrafit -n T (its own "overall train time",
            and the whole run: start-up, reading, training, writing);
  scoring:  model.predict(X_test, k=5, threads=T) against ostrascore's
            "pred time" on the same model and test file.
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
    p.add_argument("-t", type=int, default=4)
    p.add_argument("-r", type=int, default=3)
    a = p.parse_args()
    build = os.path.abspath(a.build)
    flags = ["--oversubscribe", "--bind-to", "none"]
    if os.getuid() == 0:
        flags.append("--allow-run-as-root")
    work = tempfile.mkdtemp(prefix="ostra_python_bench.")
    os.chdir(work)
    subprocess.run([f"{build}/bench/gen_data", "-n", str(a.n), "-t", str(a.n // 5), "-d",
                    str(a.d), "-k", str(a.k), "-f", "20", "-s", "11", "train.txt", "test.txt"],
                   check=True)
    X, Y, names = ostra.read_data("train.txt")
    Xt, Yt, _ = ostra.read_data("test.txt")
    print(f"N={X.shape[0]} D={X.shape[1] + 1} K={len(names)} test={Xt.shape[0]} T={a.t}")

    fit, prog_train, prog_wall, pred, prog_pred = [], [], [], [], []
    model = None
    for r in range(a.r):
        start = time.perf_counter()
        model = ostra.fit(X, Y, threads=a.t, label_names=names)
        fit.append(time.perf_counter() - start)

        start = time.perf_counter()
        out = subprocess.run(["mpiexec"] + flags + ["-n", "2", f"{build}/train/ostrafit",
                              "-n", str(a.t), "train.txt", "m"], capture_output=True, text=True)
        prog_wall.append(time.perf_counter() - start)
        assert out.returncode == 0, out.stderr[-2000:]
        prog_train.append(float(re.search(r"overall train time=(\S+)", out.stderr).group(1)))

        start = time.perf_counter()
        model.predict(Xt, k=5, threads=a.t)
        pred.append(time.perf_counter() - start)

        out = subprocess.run([f"{build}/predict/ostrascore", "test.txt", "model_dir.m",
                              str(a.t)], capture_output=True, text=True)
        assert out.returncode == 0, out.stderr[-2000:]
        prog_pred.append(float(re.search(r"pred time=(\S+) s", out.stderr).group(1)))
        print(f"round {r + 1}: fit {fit[-1]:.2f} s, ostrafit train {prog_train[-1]:.2f} s "
              f"(wall {prog_wall[-1]:.2f} s); predict {pred[-1]:.3f} s, "
              f"ostrascore {prog_pred[-1]:.3f} s", flush=True)

    med = statistics.median
    print(f"median fit / ostrafit train time = {med(fit):.2f} / {med(prog_train):.2f} = "
          f"{med(fit) / med(prog_train):.3f}")
    print(f"median fit / ostrafit wall time  = {med(fit):.2f} / {med(prog_wall):.2f} = "
          f"{med(fit) / med(prog_wall):.3f}")
    print(f"median predict / ostrascore pred time = {med(pred):.3f} / {med(prog_pred):.3f} = "
          f"{med(pred) / med(prog_pred):.3f}")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
