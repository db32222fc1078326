#!/usr/bin/env python3
"""scripts/check-layers against a small tree: the clean tree passes, and each include planted into
a copy of it is refused with the line that names it.

The tree (tree/): the feature window/spot shows spot.h only; window/zoom shows nothing and includes
spot.h in every include form; the lower layers, the program-wide modules and the wiring (apps/)
include what they may.

    python3 tests/layers/check_layers_test.py
"""
import pathlib
import shutil
import subprocess
import sys
import contextlib
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE.parent.parent / "scripts" / "check-layers"
TREE = HERE / "tree"

ZOOM = "desktop/window/zoom/zoom.cpp"
REFUSED_INNER = "window/zoom includes desktop/window/spot/spot_inner.h, which window/spot does not show"

# (what is planted, file, line appended, what the check must print)
PLANTED = [
    ("internal header, quoted from the root", ZOOM, '#include "desktop/window/spot/spot_inner.h"',
     f"{ZOOM}:12: {REFUSED_INNER}"),
    ("internal header, in angle brackets", ZOOM, "#include <desktop/window/spot/spot_inner.h>",
     f"{ZOOM}:12: {REFUSED_INNER}"),
    ("internal header, relative to the including file", ZOOM, '#include "../spot/spot_inner.h"',
     f"{ZOOM}:12: {REFUSED_INNER}"),
    ("internal header, relative by a longer way round", ZOOM, '#  include "../../window/spot/./spot_inner.h"',
     f"{ZOOM}:12: {REFUSED_INNER}"),
    ("a *_tools.h header the feature does not list", ZOOM, '#include "desktop/window/spot/spot_tools.h"',
     f"{ZOOM}:12: window/zoom includes desktop/window/spot/spot_tools.h, which window/spot does not show"),
    ("the main header of a feature that lists nothing", "desktop/window/spot/spot.h", '#include "../zoom/zoom.h"',
     "desktop/window/spot/spot.h:2: window/spot includes desktop/window/zoom/zoom.h, which window/zoom does not show"),
    ("a lower layer reaching up into a shown header", "desktop/command/ports.h", "#include <desktop/window/spot/spot.h>",
     "desktop/command/ports.h:3: the lower layer command includes desktop/window/spot/spot.h, of the feature window/spot"),
    ("a program-wide module past what a feature shows", "desktop/app/lib.cpp", '#include "../window/spot/spot_inner.h"',
     "desktop/app/lib.cpp:3: app includes desktop/window/spot/spot_inner.h, which window/spot does not show"),
    ("the wiring past what a feature shows", "apps/prog/main_win.cpp", '#include "../../desktop/window/spot/spot_inner.h"',
     "apps/prog/main_win.cpp:3: apps includes desktop/window/spot/spot_inner.h, which window/spot does not show"),
    ("a listed header that is not there", "desktop/window/spot/public_headers.txt", "gone.h  # moved away",
     "desktop/window/spot/public_headers.txt:3: gone.h is no header of window/spot"),
    ("a listed header of another feature", "desktop/window/spot/public_headers.txt", "../zoom/zoom.h",
     "desktop/window/spot/public_headers.txt:3: ../zoom/zoom.h is no header of window/spot"),
    ("a source file in no feature folder", "desktop/stray.cpp", "",
     "desktop/stray.cpp: a source file outside any feature folder"),
]


def run(root, *flags):
    return subprocess.run([sys.executable, str(CHECK), *flags, str(root)], capture_output=True, text=True)


@contextlib.contextmanager
def tree(plant_into=None, line=""):
    """A copy of the clean tree, with LINE appended to the file PLANT_INTO (made if missing)."""
    with tempfile.TemporaryDirectory(prefix="check-layers-") as root:
        root = pathlib.Path(root)
        shutil.copytree(TREE, root, dirs_exist_ok=True)
        if plant_into:
            with (root / plant_into).open("a") as f:
                f.write(line + "\n")
        yield root


class CheckLayers(unittest.TestCase):
    def test_the_clean_tree_passes_with_every_form_of_a_shown_include(self):
        with tree() as root:
            done = run(root)
            report = run(root, "--report")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.strip(), "check-layers: ok")
        # The three forms of spot.h in zoom.cpp, spot.h from app/ and from the wiring: one pair each.
        self.assertIn("3 include pair(s) into another feature, 0 refused", report.stdout)

    def test_a_planted_include_fails_the_check_on_its_line(self):
        for what, rel, line, message in PLANTED:
            with self.subTest(what), tree(rel, line) as root:
                done = run(root)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(message, done.stdout.splitlines())

    def test_report_lists_a_refused_pair_and_does_not_fail(self):
        with tree(ZOOM, '#include "../spot/spot_inner.h"') as root:
            done = run(root, "--report")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("refused window/zoom -> desktop/window/spot/spot_inner.h", done.stdout.splitlines())
        self.assertIn("shown   window/zoom -> desktop/window/spot/spot.h", done.stdout.splitlines())
        self.assertIn("4 include pair(s) into another feature, 1 refused (1 include line(s))", done.stdout)


if __name__ == "__main__":
    unittest.main()
