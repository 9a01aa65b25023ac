#!/usr/bin/env python3
"""Whole headless runs of quarvel under valgrind's memcheck: no memory
error, no leak, the credits on the console and the show on the screen.

usage: valgrind_run.py QUARVEL DRIVE

valgrind carries out x87 arithmetic at double precision, not with the
64-bit significands the warp is defined with, so a few pixels of the
valgrind run's screen differ from a native run's by a step or two; the
frame and nearly all the rest must agree.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
VALGRIND = ["valgrind", "--error-exitcode=1", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect", "-q"]


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 18 + 640 * 480 * 2:
        sys.exit(f"{path}: {len(data)} bytes, not a full-screen TGA")
    words = struct.unpack_from("<307200H", data, 18)
    # Rows are stored bottom first.
    return [words[(479 - y) * 640:(480 - y) * 640] for y in range(480)]


def main():
    quarvel, drive = sys.argv[1:3]
    if shutil.which("valgrind") is None:
        print("valgrind is not installed")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        native_shot = os.path.join(tmp, "native.tga")
        subprocess.run([quarvel, "--display", "none", "--drive", drive, "--screenshot", native_shot],
                       check=True, capture_output=True)
        runs = {
            "the show, TGA screenshot": ["--screenshot", os.path.join(tmp, "checked.tga")],
            "the show, PNG screenshot": ["--screenshot", os.path.join(tmp, "checked.png")],
            "the failure path": ["--adapter", "vga"],
        }
        for name, extra in runs.items():
            arguments = ["--display", "none", "--drive", drive] + extra
            without_shot = [a for a in arguments if a != "--screenshot" and not a.startswith(tmp)]
            native = subprocess.run([quarvel] + without_shot, capture_output=True)
            run = subprocess.run(VALGRIND + [quarvel] + arguments, capture_output=True)
            print(f"{name}: exit status {run.returncode}")
            # valgrind 3.19 does not know openat2 and says so; the DOS
            # services then resolve names by hand.
            for line in run.stderr.decode(errors="replace").splitlines():
                if "unhandled amd64-linux syscall: 437" in line:
                    continue
                if line.startswith("--") and ("README_MISSING" in line or "your own handler" in line or
                                              "consider this a bug" in line or "bug_reports" in line):
                    continue
                print(line)
            if run.returncode != 0:
                failures.append(f"{name}: exit status {run.returncode}")
            if run.stdout != native.stdout or not run.stdout.endswith(b"\r\n\r\n\r\n"):
                failures.append(f"{name}: the console differs from a native run's")
        checked, native = pixels(os.path.join(tmp, "checked.tga")), pixels(native_shot)
        same = sum(a == b for row_a, row_b in zip(checked, native) for a, b in zip(row_a, row_b))
        frame = [checked[y][x] for y in (0, 479) for x in range(640)] + \
                [checked[y][x] for y in range(1, 479) for x in (0, 639)]
        print(f"pixels as in a native run: {same} of 307200")
        if same < 0.99 * 307200:
            failures.append(f"only {same} of 307200 pixels agree with a native run")
        if any(p != 0x7FFF for p in frame):
            failures.append("the white frame is not whole")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
