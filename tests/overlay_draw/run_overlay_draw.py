#!/usr/bin/env python3
"""Runs the overlay drawing test: the stand-in main program under Wine drives tamberlo-cursor.exe
and asks for screenshots of the X display, which this script takes with ImageMagick's `import`
and checks pixel by pixel.

run_overlay_draw.py ROOT PROGRAM_DIR WORK_DIR PLAIN_SKIN ENCRYPTED_RECORD LEFT_SKIN REPORT_XML
(Unix paths). The report has one test case per screenshot and one for the driver's own checks.
"""
import os
import shutil
import subprocess
import sys
import threading
import time
from xml.sax.saxutils import escape, quoteattr


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_report(path, shots, shot_failures, run_failures):
    """A GoogleTest-style XML report, so that the test script counts the cases."""
    cases = [(f"Screenshot{n}", shot_failures.get(n, [])) for n in range(shots)]
    cases.append(("DriverChecks", run_failures))
    failed = sum(1 for _, f in cases if f)
    lines = [f'<testsuites tests="{len(cases)}" failures="{failed}">',
             f'<testsuite name="OverlayDraw" tests="{len(cases)}" failures="{failed}">']
    for name, fails in cases:
        if fails:
            lines.append(f'<testcase name="{name}" classname="OverlayDraw">'
                         f'<failure message={quoteattr(fails[0])}>{escape(chr(10).join(fails))}</failure></testcase>')
        else:
            lines.append(f'<testcase name="{name}" classname="OverlayDraw"></testcase>')
    lines += ["</testsuite>", "</testsuites>"]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    root, program_dir, work, plain, record, left, report = sys.argv[1:8]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    display = subprocess.check_output(
        ["bash", "-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_display && echo "$DISPLAY"', "-", root],
        env=env, text=True).strip()
    env["DISPLAY"] = display

    driver = subprocess.Popen(
        [os.path.join(root, "scripts/wine-run"), os.path.join(program_dir, "tamberlo-desktop.exe"),
         windows_path(work), windows_path(plain), windows_path(record), windows_path(left)], env=env,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    driver_failures = []

    def follow():
        for line in driver.stdout:
            print(line, end="", flush=True)
            if line.startswith("FAIL "):
                driver_failures.append(line[5:].strip())

    follower = threading.Thread(target=follow)
    follower.start()

    failures = []
    shot_failures = {}
    baseline = None
    width = height = 0
    shot = 0
    deadline = time.time() + 280
    while time.time() < deadline:
        request = os.path.join(work, f"shot-{shot}.request")
        if os.path.exists(request):
            image = os.path.join(work, f"shot-{shot}.png")
            subprocess.run(["import", "-display", display, "-window", "root", image], check=True, env=env)
            size = subprocess.check_output(["identify", "-format", "%w %h", image], text=True).split()
            width, height = int(size[0]), int(size[1])
            pixels = subprocess.check_output(["convert", image, "-depth", "8", "rgb:-"])
            if baseline is None:
                baseline = pixels
            for line in open(request).read().splitlines():
                tokens = line.split()
                if tokens[-1] == "base":
                    name, x, y = tokens[:-3], int(tokens[-3]), int(tokens[-2])
                else:
                    name, x, y = tokens[:-6], int(tokens[-6]), int(tokens[-5])
                at = (y * width + x) * 3
                got = tuple(pixels[at:at + 3])
                want = tuple(baseline[at:at + 3]) if tokens[-1] == "base" else tuple(int(v) for v in tokens[-3:])
                if any(abs(a - b) > 8 for a, b in zip(got, want)):
                    failures.append(f"shot {shot}: {' '.join(name)} at ({x}, {y}) is {got}, expected {want}")
                    shot_failures.setdefault(shot, []).append(failures[-1])
                else:
                    print(f"ok shot {shot}: {' '.join(name)} at ({x}, {y}) is {got}", flush=True)
            open(os.path.join(work, f"shot-{shot}.done"), "w").close()
            shot += 1
            continue
        if driver.poll() is not None:
            break
        time.sleep(0.02)
    else:
        driver.kill()
        failures.append("timed out")
    code = driver.wait()
    follower.join()
    if code != 0:
        failures.append(f"the driver ended with {code}")
    if shot < 7:
        failures.append(f"only {shot} screenshots were asked for")
    for f in failures:
        print("FAIL " + f, flush=True)
    write_report(report, shot, shot_failures, driver_failures + [f for f in failures if not f.startswith("shot ")])
    print(f"{'FAILED' if failures else 'PASSED'}: {shot} screenshots, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
