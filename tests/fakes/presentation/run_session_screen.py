#!/usr/bin/env python3
"""After a page turn, the X display shows the next slide's colour inside the rectangle that the
session's read returned, and the letterbox black outside it. The probe program binds to the fake's
show under Wine and asks for the screenshot; this script takes it with ImageMagick's `import`.

run_session_screen.py SOURCE_ROOT PROBE_EXE FAKE_DIR WORK_DIR REPORT_XML
"""

import json
import os
import shutil
import subprocess
import sys
import time
from xml.sax.saxutils import escape, quoteattr


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_report(path, failures):
    """A GoogleTest-style XML report with one case, so that the test script counts it."""
    body = (f'<failure message={quoteattr(failures[0])}>{escape(chr(10).join(failures))}</failure>'
            if failures else "")
    text = (f'<testsuites tests="1" failures="{1 if failures else 0}">\n'
            f'<testsuite name="SessionScreen" tests="1" failures="{1 if failures else 0}">\n'
            f'<testcase name="NextSlideColourFillsTheReadRectangleWithBlackMargins" classname="SessionScreen">'
            f'{body}</testcase>\n</testsuite>\n</testsuites>\n')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def points(content, monitor):
    """(name, x, y, inside) in screen pixels; the margins only where the slide leaves them."""
    left, top, right, bottom = content
    cx, cy = (left + right) // 2, (top + bottom) // 2
    out = [("centre", cx, cy, True),
           ("top-left corner", left + 2, top + 2, True),
           ("bottom-right corner", right - 3, bottom - 3, True),
           ("just inside the left edge", left + 1, cy, True),
           ("just inside the right edge", right - 2, cy, True)]
    if left - monitor[0] >= 4:
        out += [("left margin", (monitor[0] + left) // 2, cy, False), ("just left of the slide", left - 2, cy, False)]
    if monitor[2] - right >= 4:
        out += [("right margin", (right + monitor[2]) // 2, cy, False), ("just right of the slide", right + 1, cy, False)]
    return out


def main():
    root, probe, fake_dir, work, report = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    env["DISPLAY"] = subprocess.check_output(
        ["bash", "-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_display && echo "$DISPLAY"', "-", root],
        env=env, text=True).strip()
    env["TAMBERLO_FAKE_DIR"] = windows_path(fake_dir)
    driver = subprocess.Popen([os.path.join(root, "scripts/wine-run"), probe, windows_path(work)], env=env)

    failures = []
    request_path = os.path.join(work, "shot.request")
    deadline = time.time() + 240
    while not os.path.exists(request_path) and driver.poll() is None and time.time() < deadline:
        time.sleep(0.05)
    if os.path.exists(request_path):
        request = json.load(open(request_path))
        image = os.path.join(work, "shot.png")
        subprocess.run(["import", "-display", env["DISPLAY"], "-window", "root", image], check=True, env=env)
        open(os.path.join(work, "shot.done"), "w").close()
        size = subprocess.check_output(["identify", "-format", "%w %h", image], text=True).split()
        width = int(size[0])
        pixels = subprocess.check_output(["convert", image, "-depth", "8", "rgb:-"])
        colour, previous = tuple(request["colour"]), tuple(request["previous"])
        for name, x, y, inside in points(request["content"], request["monitor"]):
            at = (y * width + x) * 3
            got = tuple(pixels[at:at + 3])
            want = colour if inside else (0, 0, 0)
            if any(abs(a - b) > 8 for a, b in zip(got, want)):
                failures.append(f"{name} at ({x}, {y}) is {got}, expected {want}"
                                + (" (still the previous slide)" if got == previous else ""))
            else:
                print(f"ok {name} at ({x}, {y}) is {got}", flush=True)
    else:
        failures.append("the probe asked for no screenshot")
    try:
        code = driver.wait(timeout=max(10, deadline - time.time()))
    except subprocess.TimeoutExpired:
        driver.kill()
        code = driver.wait()
        failures.append("the probe did not end")
    if code != 0:
        failures.append(f"the probe ended with {code}")
    for f in failures:
        print("FAIL " + f, flush=True)
    write_report(report, failures)
    print("FAILED" if failures else "PASSED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
