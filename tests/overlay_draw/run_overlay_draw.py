#!/usr/bin/env python3
"""Runs the overlay drawing test: the stand-in main program under Wine drives tamberlo-cursor.exe
and asks for screenshots of the X display, which this script takes with ImageMagick's `import`
and checks pixel by pixel.

run_overlay_draw.py ROOT PROGRAM_DIR WORK_DIR PLAIN_SKIN ENCRYPTED_RECORD LEFT_SKIN   (Unix paths)
"""
import os
import shutil
import subprocess
import sys
import time


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    root, program_dir, work, plain, record, left = sys.argv[1:7]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    display = subprocess.check_output(
        ["bash", "-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_display && echo "$DISPLAY"', "-", root],
        env=env, text=True).strip()
    env["DISPLAY"] = display

    driver = subprocess.Popen(
        [os.path.join(root, "scripts/wine-run"), os.path.join(program_dir, "tamberlo-desktop.exe"),
         windows_path(work), windows_path(plain), windows_path(record), windows_path(left)], env=env)

    failures = []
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
    if code != 0:
        failures.append(f"the driver ended with {code}")
    if shot < 7:
        failures.append(f"only {shot} screenshots were asked for")
    for f in failures:
        print("FAIL " + f, flush=True)
    print(f"{'FAILED' if failures else 'PASSED'}: {shot} screenshots, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
