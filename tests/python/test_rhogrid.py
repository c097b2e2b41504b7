"""Tests of tools/rhogrid.py against files the program writes.

Environment: RGM_PROGRAM (the built rhogridmapper), RGM_SOURCE_DIR (the source tree),
RGM_BUILD_DIR (the build tree, for the install test), RGM_VERSION (the project's version).
Run by ctest with the python3 the tests are configured with, one test case class per
ctest test; every test works in a temporary directory of its own.
"""
import contextlib
import io
import os
import random
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

SOURCE_DIR = os.environ.get("RGM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.environ.get("RGM_PROGRAM", os.path.join(SOURCE_DIR, "build", "release", "rhogridmapper"))
TOOL = os.path.join(SOURCE_DIR, "tools", "rhogrid.py")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import rhogrid  # noqa: E402

BOHR = 0.529177010059356689453125
PYTHON = sys.executable

# A small grid that shows any mix-up of the axes: 4 x 5 x 3 points (3 x 4 x 2 intervals),
# oblique spanning vectors, an origin off zero, and distinct values whose last point in
# each direction does not repeat the first (so dropping the wrong point shows).
COUNTS = (4, 5, 3)
ORIGIN = (0.5, -0.25, 1.0)
SPAN = ((3.0, 0.0, 0.0), (1.0, 4.0, 0.0), (0.0, 0.5, 2.5))
# (atomic number, fractional position in the grid's cell); 26 is not in the label table.
# The last one lies outside the cell.
ATOMS = ((14, (0.0, 0.0, 0.0)), (1, (1 / 3, 0.5, 0.5)), (8, (0.6, 0.25, 0.9)), (26, (2 / 3, 0.75, 0.2)),
         (7, (1.25, -0.5, 0.5)))
LABELS = ["Si1", "H_2", "O_3", "C_4", "N_5"]


def fixture_text(molecule=False):
    """The structure file: a crystal (PRIMVEC, PRIMCOORD) whose grid's last points the
    program leaves out, or with `molecule` the same atoms in an ATOMS block (by element
    symbol) and the same grid, a molecule's box whose every point the extended reading keeps."""
    rng = random.Random(11)
    n1, n2, n3 = COUNTS
    texts = [f"{rng.uniform(0.001, 2.0):.6E}" for _ in range(n1 * n2 * n3)]
    positions = [tuple(ORIGIN[c] + sum(f[v] * SPAN[v][c] for v in range(3)) for c in range(3)) for _, f in ATOMS]
    if molecule:
        lines = ["ATOMS"]
    else:
        lines = ["CRYSTAL", "PRIMVEC"] + [" ".join(f"{x:.6f}" for x in v) for v in SPAN]
        lines += ["PRIMCOORD", f"{len(ATOMS)} 1"]
    lines += [f"{rhogrid.ELEMENTS[z - 1] if molecule else z} " + " ".join(f"{x:.6f}" for x in p)
              for (z, _), p in zip(ATOMS, positions)]
    lines += ["BEGIN_BLOCK_DATAGRID3D", "fixture", "DATAGRID_3D_fixture", f"{n1} {n2} {n3}",
              " ".join(str(x) for x in ORIGIN)] + [" ".join(str(x) for x in v) for v in SPAN]
    lines += [" ".join(texts[s:s + 5]) for s in range(0, len(texts), 5)]
    lines += ["END_DATAGRID_3D", "END_BLOCK_DATAGRID3D"]
    return "\n".join(lines) + "\n"


def parse_xsf(text):
    """The independent reading of a structure file: counts, origin, spans, the values with
    the first index fastest, and the atoms (atomic number, position), all in angstrom."""
    from ase.data import atomic_numbers
    lines = [line.split() for line in text.splitlines()]
    at = next(n for n, w in enumerate(lines) if w and ("PRIMCOORD" in w[0] or w[0] == "ATOMS"))
    if lines[at][0] == "ATOMS":  # a molecule: atom records up to the grid block
        first = at + 1
        end = next(n for n in range(first, len(lines)) if lines[n][0].startswith("BEGIN_BLOCK"))
    else:
        first = at + 2
        end = first + int(lines[at + 1][0])
    atoms = [(int(w[0]) if w[0].isdigit() else atomic_numbers[w[0]], [float(x) for x in w[1:4]])
             for w in lines[first:end]]
    head = next(n for n, w in enumerate(lines) if w and w[0].startswith(("DATAGRID_3D", "BEGIN_DATAGRID_3D")))
    counts = tuple(int(x) for x in lines[head + 1])
    origin = [float(x) for x in lines[head + 2]]
    spans = [[float(x) for x in lines[head + 3 + v]] for v in range(3)]
    values = []
    for w in lines[head + 6:]:
        if w[0].startswith("END"):
            break
        values += [float(x) for x in w]
    grid = np.array(values).reshape(counts[::-1]).transpose(2, 1, 0)  # grid[i, j, k]
    return counts, origin, spans, grid, atoms


def run_convert(directory, name):
    """`rhogridmapper convert NAME` in `directory`; its console."""
    result = subprocess.run([PROGRAM, "convert", name], cwd=directory, capture_output=True)
    if result.returncode != 0:
        raise AssertionError(f"convert failed: {result.stderr!r}")
    return result.stdout.decode("latin-1")


def run_program(directory, name="g", program=PROGRAM, environment=None):
    with open(os.path.join(directory, "rhogridmapper.in"), "w") as f:
        f.write(f"\n   1\n{name}\n")
    env = dict(os.environ, **(environment or {}))
    result = subprocess.run([program], cwd=directory, capture_output=True, env=env)
    if result.returncode != 0:
        raise AssertionError(f"the program failed: {result.stderr!r}")
    return result.stdout.decode("latin-1")  # with its CR LF line ends


def run_tool(*args, cwd=None, memory_limit=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))

    return subprocess.run([PYTHON, TOOL, *args], capture_output=True, text=True, cwd=cwd,
                          preexec_fn=limit if memory_limit else None,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))


def grid_file_bytes(counts, steps, values=None, origin=(0.0, 0.0, 0.0)):
    """A grid file with correct framing: counts, origin, three step vectors, the values
    (default: 1.0 at every point)."""
    def record(payload):
        return struct.pack("<i", len(payload)) + payload + struct.pack("<i", len(payload))

    points = int(np.prod(counts))
    values = np.ones(points) if values is None else np.asarray(values, dtype="<f8").ravel()
    return (record(struct.pack("<3i", *counts)) + record(struct.pack("<3d", *origin))
            + b"".join(record(struct.pack("<3d", *step)) for step in steps) + record(values.tobytes()))


def run_main(*args):
    """The command in this process: (exit status, standard output, standard error)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = rhogrid.main(list(args))
    return status, out.getvalue(), err.getvalue()


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rhogrid_test_")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert_fixture(self):
        text = fixture_text()
        with open(self.path("g.xsf"), "w") as f:
            f.write(text)
        return run_program(self.dir), text

    def convert_box_fixture(self):
        """The molecule's box, every point kept: b.data (4 x 5 x 3 points) and b.in."""
        with open(self.path("b.xsf"), "w") as f:
            f.write(fixture_text(molecule=True))
        out = run_convert(self.dir, "b.xsf")
        self.assertIn(" A molecule's box, not periodic: every plane of the grid kept", out)


class ReadGridTest(TempDirTest):
    def test_grid_equals_the_structure_file_without_its_last_points(self):
        self.convert_fixture()
        counts, origin, spans, values, _ = parse_xsf(fixture_text())
        grid = rhogrid.read_grid(self.path("g.data"))
        self.assertEqual(grid.counts, (3, 4, 2))
        self.assertEqual(grid.density.shape, (3, 4, 2))
        np.testing.assert_array_equal(grid.density, values[:-1, :-1, :-1])
        # Same double operations as the program: divide by the constant, then by M.
        np.testing.assert_array_equal(grid.origin, [x / BOHR for x in origin])
        for v in range(3):
            np.testing.assert_array_equal(grid.steps[v], [x / BOHR / (counts[v] - 1) for x in spans[v]])
        self.assertEqual(tuple(grid), (grid.counts, grid.origin, grid.steps, grid.density))

    def test_atoms_file(self):
        self.convert_fixture()
        *_, atoms_in = parse_xsf(fixture_text())
        atoms = rhogrid.read_atoms(self.path("g.in"))
        self.assertEqual(atoms.name, "g")
        self.assertEqual(atoms.labels, LABELS)
        np.testing.assert_allclose(atoms.positions, [np.array(p) / BOHR for _, p in atoms_in], rtol=0, atol=5.01e-6)
        np.testing.assert_array_equal(atoms.radii, [1.2, 0.45, 0.8, 0.5, 0.6])

    def test_readme_shows_the_examples_atom_lines(self):
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "si.xsf"), self.path("si.xsf"))
        run_program(self.dir, "si")
        with open(self.path("si.in"), newline="") as f:
            written = f.read().split("\r\n")
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            shown = [line.strip() for line in f if line.strip().startswith("!ATOM")]
        self.assertTrue(shown)
        for line in shown:
            self.assertIn(line, written)

    def test_grids_without_values(self):
        # Counts of 1 or less give an empty record 6 (and infinite steps for a count of 1).
        def record(payload):
            return struct.pack("<i", len(payload)) + payload + struct.pack("<i", len(payload))

        for counts in [(0, 3, 3), (-1, -3, 3), (3, 0, 2)]:
            with self.subTest(counts=counts):
                data = record(struct.pack("<3i", *counts)) + b"".join(
                    record(struct.pack("<3d", *v)) for v in [(0, 0, 0), (float("inf"), 1, 0), (0, 1, 0), (0, 0, 1)])
                with open(self.path("e.data"), "wb") as f:
                    f.write(data + record(b""))
                grid = rhogrid.read_grid(self.path("e.data"))
                self.assertEqual(grid.counts, counts)
                self.assertEqual(grid.density.size, 0)
                self.assertEqual(grid.density.ndim, 3)

    def test_atomic_numbers_from_labels(self):
        for label, z in [("H_7", 1), ("C_1", 6), ("Si12", 14), ("Cl100", 17), ("Er999", 68), ("Y_3", 39),
                         ("Fe1000", 26)]:
            with self.subTest(label=label):
                self.assertEqual(rhogrid.atomic_number(label), z)
        with self.assertRaisesRegex(rhogrid.AtomsFileError, "'Xx'"):
            rhogrid.atomic_number("Xx5")

    def test_malformed_atoms_files(self):
        good = "g\r\n   1.00000000000000     \r\n!ATOM   NAME='H_1'  R=      1.88973     3.77945     5.66918   RMIN=0.45  MOL=1   !END\r\n !EOB\r\n"
        cases = [
            ("no !EOB", good.replace(" !EOB\r\n", ""), "line 3: the last line is not !EOB"),
            ("asterisks", good.replace("     1.88973", "************"), "line 3: a position or radius field"),
            ("other record", good.replace("RMIN=", "RMAX="), "line 3: not an !ATOM"),
            ("empty", "", "line 1: missing"),
            ("no line end", "\0" * 100000, "line 1: longer than 256 bytes: not an atoms file"),
            ("a line too long", good.replace("H_1", "H" * 200), "line 3: longer than 256 bytes"),
            ("!EOB before the end", good + "!ATOM\r\n", "line 4: not an !ATOM"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with open(self.path("a.in"), "w", newline="") as f:
                    f.write(text)
                with self.assertRaisesRegex(rhogrid.AtomsFileError, re.escape(message)):
                    rhogrid.read_atoms(self.path("a.in"))


class DamagedGridTest(TempDirTest):
    """Each framing fault is named with its record and the byte offset, in one line."""

    def test_framing_faults(self):
        self.convert_fixture()
        with open(self.path("g.data"), "rb") as f:
            good = f.read()
        size = len(good)
        self.assertEqual(size, 156 + 8 * 3 * 4 * 2)

        def put(data, offset, value):
            return data[:offset] + struct.pack("<i", value) + data[offset + 4:]

        # record 1 at 0, 2 at 20, 3 at 52, 4 at 84, 5 at 116, 6 at 148 (length 192)
        shorter6 = put(put(good[:148], 148, 184) + good[152:152 + 184], 152 + 184, 184)
        cases = [
            ("bad leading length", put(good, 20, 25), 2, 20, "bad leading length field 25, expected 24"),
            ("bad leading length of the grid", put(good, 148, 8), 6, 148, "bad leading length field 8, expected 192"),
            ("bad trailing length", put(good, 80, 0), 3, 80, "bad trailing length field 0"),
            ("truncated", good[:size - 10], 6, 148, "truncated"),
            ("truncated in a length field", good[:2], 1, 0, "truncated"),
            ("missing record", good[:148], 6, 148, "missing: the file ends after 5 records"),
            ("empty file", b"", 1, 0, "missing: the file ends after 0 records"),
            ("counts too large", put(good, 4, 4), 6, 148, "payload of 192 bytes does not match the counts 4 4 2 (256 bytes)"),
            ("counts past 64 bits", good[:4] + struct.pack("<3i", *[2**31 - 1] * 3) + good[16:], 6, 148,
             f"does not match the counts 2147483647 2147483647 2147483647 ({8 * (2**31 - 1) ** 3} bytes)"),
            ("grid record too short", shorter6, 6, 148, "payload of 184 bytes does not match the counts 3 4 2 (192 bytes)"),
            ("vector record too short", good[:52] + struct.pack("<i16si", 16, good[56:72], 16) + good[84:], 3, 52,
             "payload of 16 bytes, expected 24"),
            ("extra bytes", good + b"\0\0\0", 6, size, "extra bytes: 3 bytes follow the last record"),
        ]
        for what, data, record, offset, message in cases:
            with self.subTest(what):
                with open(self.path("bad.data"), "wb") as f:
                    f.write(data)
                with self.assertRaises(rhogrid.GridFileError) as caught:
                    rhogrid.read_grid(self.path("bad.data"))
                self.assertEqual((caught.exception.record, caught.exception.offset), (record, offset))
                self.assertIn(f"record {record} ", str(caught.exception))
                self.assertIn(f"at byte offset {offset}: ", str(caught.exception))
                self.assertIn(message, str(caught.exception))
                for command in (["info"], ["xsf", "--out", self.path("o.xsf")],
                                ["slice", "--axis", "a", "--index", "0", "--out", self.path("o.png")]):
                    status, out, err = run_main(command[0], self.path("bad.data"), *command[1:])
                    self.assertEqual(status, 1, err)
                    self.assertEqual(out, "")
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertRegex(err, f"^rhogrid: error: .*record {record} .*byte offset {offset}: ")
        # The command itself: exit status 1 and the one line.
        result = run_tool("info", self.path("bad.data"))
        self.assertEqual((result.returncode, result.stderr), (1, err))

    def test_missing_file_is_one_line(self):
        result = run_tool("info", self.path("none.data"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"rhogrid: error: No such file or directory: {self.path('none.data')}\n")


class InfoTest(TempDirTest):
    def test_integral_is_the_runs_sum_rho(self):
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "si.xsf"), self.path("si.xsf"))
        for name in ("si", "g"):
            with self.subTest(name):
                out = run_program(self.dir, name) if name == "si" else self.convert_fixture()[0]
                result = run_tool("info", self.path(f"{name}.data"))
                self.assertEqual(result.returncode, 0, result.stderr)
                sum_rho = re.search(r"^ Sum rho     :\s*(\S+)\r$", out, re.M).group(1)
                cell_volume = float(re.search(r"^ Cell Volume :\s*(\S+)\r$", out, re.M).group(1))
                self.assertRegex(result.stdout, rf"(?m)^integral +{re.escape(sum_rho)} ")
                voxel = float(re.search(r"(?m)^voxel volume +(\S+)", result.stdout).group(1))
                grid = rhogrid.read_grid(self.path(f"{name}.data"))
                self.assertEqual(f"{voxel * np.prod(grid.counts):.5f}", f"{cell_volume:.5f}")
                self.assertRegex(result.stdout, rf"(?m)^minimum +{re.escape(f'{grid.density.min():.15e}')}$")
                self.assertRegex(result.stdout, rf"(?m)^maximum +{re.escape(f'{grid.density.max():.15e}')}$")
                self.assertRegex(result.stdout, r"(?m)^points +%d %d %d$" % grid.counts)

    def test_sum_in_the_programs_order(self):
        # The values added one by one, first index fastest, as the structure file lists
        # them: a pairwise or reordered sum differs in the last bits.
        density = np.random.default_rng(5).uniform(0, 1, size=(9, 8, 7))
        total = 0.0
        for k in range(7):
            for j in range(8):
                for i in range(9):
                    total += density[i, j, k]
        self.assertEqual(rhogrid.density_sum(density), total)
        self.assertEqual(rhogrid.density_sum(np.zeros((0, 3, 3))), 0.0)


class SliceTest(TempDirTest):
    def test_png_of_a_plane(self):
        self.convert_fixture()
        for axis, index, dpi, size in [("c", 1, None, (600, 500)), ("a", 0, "50", (300, 250))]:
            with self.subTest(axis=axis, dpi=dpi):
                extra = ["--dpi", dpi] if dpi else []
                result = run_tool("slice", self.path("g.data"), "--axis", axis, "--index", str(index),
                                  "--out", self.path("s.png"), *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.path("s.png"), "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(head[12:16], b"IHDR")
                self.assertEqual(struct.unpack(">II", head[16:24]), size)

    def test_atoms_near_the_plane(self):
        self.convert_fixture()
        grid = rhogrid.read_grid(self.path("g.data"))
        atoms = rhogrid.read_atoms(self.path("g.in"))
        # An atom belongs to the plane nearest to it. Periodic: its images count, and one on
        # an edge of the plane is drawn on the opposite edge too. As the points are: only
        # where it is, within the plane's points (O_3 lies 0.8 steps past the last plane
        # across c, N_5 off the planes across c); in steps: Si1 (0, 0, 0), H_2 (1, 2, 1),
        # O_3 (1.8, 1, 1.8), C_4 (2, 3, 0.4), N_5 (3.75, -2, 1).
        rows = [(True, "c", 0, ["Si1"] * 4 + ["O_3", "C_4"]), (True, "c", 1, ["H_2", "N_5"]),
                (True, "a", 0, ["Si1"] * 4), (True, "a", 1, ["H_2", "N_5"]), (True, "a", 2, ["O_3", "C_4"]),
                (True, "b", 1, ["O_3"]), (True, "b", 2, ["H_2", "N_5"]), (True, "b", 3, ["C_4"]),
                (False, "c", 0, ["Si1", "C_4"]), (False, "c", 1, ["H_2"]), (False, "a", 0, ["Si1"]),
                (False, "a", 2, ["C_4"]), (False, "b", 1, [])]
        for periodic, axis, index, labels in rows:
            with self.subTest(periodic=periodic, axis=axis, index=index):
                found = rhogrid.atoms_near_plane(grid, atoms, axis, index, periodic)
                self.assertEqual([label for label, _, _ in found], labels)
        # In-plane positions on plane c = 1, a along x: H_2 at 1/3 a + 1/2 b, and N_5 back
        # in the cell at 1/4 a + 1/2 b.
        (_, hx, hy), (_, nx, ny) = rhogrid.atoms_near_plane(grid, atoms, "c", 1, periodic=True)
        for (x, y), (fa, fb) in [((hx, hy), (1 / 3, 0.5)), ((nx, ny), (0.25, 0.5))]:
            self.assertAlmostEqual(x, (fa * SPAN[0][0] + fb * SPAN[1][0]) / BOHR, delta=1e-4)
            self.assertAlmostEqual(y, (fb * SPAN[1][1]) / BOHR, delta=1e-4)
        corners = sorted((round(x, 3), round(y, 3))
                         for label, x, y in rhogrid.atoms_near_plane(grid, atoms, "a", 0, periodic=True))
        b, c = np.array(SPAN[1]) / BOHR, np.array(SPAN[2]) / BOHR
        e2 = (c - np.dot(c, b) / np.dot(b, b) * b) / np.linalg.norm(c - np.dot(c, b) / np.dot(b, b) * b)
        expected = sorted((round(np.dot(r, b) / np.linalg.norm(b), 3), round(np.dot(r, e2), 3))
                          for r in [0 * b, b, c, b + c])
        self.assertEqual(corners, expected)

    def test_the_points_drawn(self):
        # As they are: the plane's 3 x 4 points over 2 and 3 steps, nothing added at the
        # edges; periodic: the first row and column repeated after the last, over the cell.
        self.convert_fixture()
        grid = rhogrid.read_grid(self.path("g.data"))
        plane = grid.density[:, :, 1]
        import matplotlib.pyplot as plt
        for periodic, drawn, steps in [(False, plane, (2, 3)), (True, np.pad(plane, ((0, 1), (0, 1)), mode="wrap"),
                                                                  (3, 4))]:
            with self.subTest(periodic=periodic):
                fig = rhogrid.slice_figure(grid, None, "c", 1, "g.data", periodic=periodic)
                mesh = fig.axes[0].collections[0]
                np.testing.assert_array_equal(np.asarray(mesh.get_array()).reshape(drawn.shape), drawn)
                far = mesh.get_coordinates()[-1, -1]
                self.assertAlmostEqual(float(np.linalg.norm(far)),
                                       float(np.linalg.norm(steps[0] * grid.steps[0] + steps[1] * grid.steps[1])))
                plt.close(fig)

    def test_title_is_never_clipped(self):
        # A long name goes on lines of its own above the plane, cut into lines that fit.
        self.convert_fixture()
        grid = rhogrid.read_grid(self.path("g.data"))
        for name in ["g.data", "density_" * 12 + "final.data", "relaxed final density " * 6 + ".data",
                     "é" * 120 + ".data", "x" * 400]:
            with self.subTest(name=name):
                fig = rhogrid.slice_figure(grid, None, "b", 2, rhogrid.shown(name))
                fig.canvas.draw()
                title = fig.axes[0].title
                box = title.get_window_extent(fig.canvas.get_renderer())
                self.assertGreaterEqual(box.x0, 0)
                self.assertLessEqual(box.x1, fig.bbox.width)
                self.assertGreaterEqual(fig.axes[0].get_window_extent().height, 100)  # still a picture
                text = title.get_text()
                self.assertTrue(text.endswith("plane b = 2 of 4 (3.8958 bohr)"), text)
                shown = rhogrid.shown(name)
                self.assertEqual("".join(text.split())[:len("".join(shown.split()))], "".join(shown.split()))
                if name == "g.data":
                    self.assertEqual(text, "g.data: plane b = 2 of 4 (3.8958 bohr)")
                import matplotlib.pyplot as plt
                plt.close(fig)

    def test_colour_scale_options(self):
        self.convert_fixture()
        grid = rhogrid.read_grid(self.path("g.data"))
        plane = np.take(grid.density, 1, axis=2)
        low, high = plane.min(), plane.max()
        from matplotlib.colors import LogNorm
        # options -> colour bar label, log scale, contour levels
        rows = [
            ({}, "density (e/bohr³)", False, []),
            ({"label": "ψ (bohr^-3/2)"}, "ψ (bohr^-3/2)", False, []),
            ({"log": True}, "density (e/bohr³)", True, []),
            ({"contours": 3}, "density (e/bohr³)", False, [low + (high - low) * n / 4 for n in (1, 2, 3)]),
            ({"contours": 2, "log": True}, "density (e/bohr³)", True,
             [low * (high / low) ** (n / 3) for n in (1, 2)]),
        ]
        import matplotlib.pyplot as plt
        for options, label, log, levels in rows:
            with self.subTest(**options):
                fig = rhogrid.slice_figure(grid, None, "c", 1, "g.data", **options)
                ax, bar = fig.axes
                self.assertEqual(bar.get_ylabel(), label)
                mesh = ax.collections[0]
                self.assertEqual(isinstance(mesh.norm, LogNorm), log)
                self.assertEqual((mesh.norm.vmin, mesh.norm.vmax), (low, high))
                # The contour levels, as the colour bar marks them.
                found = sorted(segment[0][1] for lines in bar.collections if hasattr(lines, "get_segments")
                               for segment in lines.get_segments())
                np.testing.assert_allclose(found, levels, rtol=1e-4)
                plt.close(fig)

    def test_log_scale_of_a_plane_without_positive_values(self):
        grid = rhogrid.Grid((2, 2, 2), np.zeros(3), np.eye(3), np.array([-1.0, 0, 0, 0, 0.5, 2, 3, 4]).reshape(2, 2, 2))
        with self.assertRaisesRegex(ValueError, "^plane a = 0: no value above 0 to draw on a log scale$"):
            rhogrid.slice_figure(grid, None, "a", 0, "x.data", log=True)
        # Values of 0 or less take the colour of the smallest positive one.
        fig = rhogrid.slice_figure(grid, None, "c", 0, "x.data", log=True)
        self.assertEqual((fig.axes[0].collections[0].norm.vmin, fig.axes[0].collections[0].norm.vmax), (0.5, 3.0))

    def test_bad_plane(self):
        self.convert_fixture()
        for axis, index, message in [("b", 4, "index 4: the grid has planes 0 to 3 across b"),
                                     ("c", -1, "index -1: the grid has planes 0 to 1 across c")]:
            with self.subTest(axis=axis, index=index):
                result = run_tool("slice", self.path("g.data"), "--axis", axis, "--index", str(index),
                                  "--out", self.path("s.png"))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"rhogrid: error: {message}\n")
                self.assertFalse(os.path.exists(self.path("s.png")))


class XsfExportTest(TempDirTest):
    def export(self, *extra, data="g.data"):
        result = run_tool("xsf", self.path(data), "--out", self.path("x.xsf"), *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("x.xsf")) as f:
            return f.read()

    def test_the_points_as_they_are_or_periodic(self):
        # A molecule's box (b.data: every point of the fixture's grid) and a crystal
        # (g.data: its last points left out). As they are, the grid block holds the grid
        # file's points and spans M - 1 steps, under ATOMS and no cell; --periodic adds
        # the repeat of the first points and spans the M steps of a CRYSTAL's PRIMVEC.
        # Read by this file's parser and by ASE, a reader of general grids.
        from ase.io.xsf import read_xsf
        self.convert_fixture()
        self.convert_box_fixture()
        counts, origin, spans, values, atoms_in = parse_xsf(fixture_text())
        crystal = values[:-1, :-1, :-1]
        span = np.array(spans)
        shorter = span * ((np.array(counts) - 2) / (np.array(counts) - 1))[:, None]  # M - 1 of M steps
        longer = span * (np.array(counts) / (np.array(counts) - 1))[:, None]  # M of M - 1 steps
        # grid file, options -> the grid block's points and spanning vectors, the end of the first line
        rows = [
            ("b.data", [], values, span, "the grid file's 4 x 5 x 3 points as they are, no periodic repeat "
                                         "(--periodic adds it)"),
            ("b.data", ["--periodic"], np.pad(values, ((0, 1),) * 3, mode="wrap"), longer,
             "periodic: the grid file's 4 x 5 x 3 points and the repeat of the first point at the end of each "
             "direction"),
            ("g.data", [], crystal, shorter, "the grid file's 3 x 4 x 2 points as they are, no periodic repeat "
                                             "(--periodic adds it)"),
            ("g.data", ["--periodic"], np.pad(crystal, ((0, 1),) * 3, mode="wrap"), span,
             "periodic: the grid file's 3 x 4 x 2 points and the repeat of the first point at the end of each "
             "direction"),
        ]
        for data, options, points, spanning, first_line in rows:
            with self.subTest(data=data, options=options):
                text = self.export(*options, data=data)
                self.assertTrue(text.splitlines()[0].endswith(f"lengths in angstrom; {first_line}"), text[:200])
                self.assertEqual(text.splitlines()[1], "CRYSTAL" if options else "ATOMS")
                got_counts, got_origin, got_spans, got_values, got_atoms = parse_xsf(text)
                self.assertEqual(got_counts, points.shape)
                np.testing.assert_array_equal(got_values, points)
                np.testing.assert_allclose(got_spans, spanning, rtol=1e-12, atol=1e-12)
                np.testing.assert_allclose(got_origin, origin, rtol=1e-12, atol=1e-12)
                with open(self.path("x.xsf")) as f:
                    ase_values, structure = read_xsf(f, read_data=True)
                np.testing.assert_array_equal(ase_values, points)
                self.assertEqual(list(structure.pbc), [bool(options)] * 3)
                np.testing.assert_allclose(structure.cell[:], spanning if options else np.zeros((3, 3)),
                                           rtol=1e-12, atol=1e-12)
                # Fe fell back to carbon in the standard reading, the extended one keeps it.
                self.assertEqual(list(structure.numbers), [14, 1, 8, 26 if data == "b.data" else 6, 7])
                self.assertEqual([z for z, _ in got_atoms], list(structure.numbers))
                # Positions went through the atoms file's five decimals in bohr.
                np.testing.assert_allclose(structure.positions, [p for _, p in atoms_in], rtol=0,
                                           atol=5.01e-6 * BOHR + 1e-6)

    def test_converted_again_by_the_program(self):
        # Each export, converted again, gives the grid file it came from: the points as
        # they are read as a molecule's box, the periodic ones with their repeat left out.
        self.convert_fixture()
        self.convert_box_fixture()
        standard = self.export("--periodic")
        text = self.export("--periodic", "--reconvertible")
        # The two spellings differ in the grid block's header lines only.
        differ = [(a, b) for a, b in zip(standard.splitlines(), text.splitlines()) if a != b]
        self.assertEqual(differ, [("BEGIN_BLOCK_DATAGRID_3D", "BEGIN_BLOCK_DATAGRID3D"),
                                  ("  BEGIN_DATAGRID_3D_density", "  DATAGRID_3D_density"),
                                  ("END_BLOCK_DATAGRID_3D", "END_BLOCK_DATAGRID3D")])
        # grid file, options, how it is converted again
        rows = [
            ("b.data", [], "convert"), ("b.data", ["--periodic"], "convert"),
            ("g.data", [], "convert"), ("g.data", ["--periodic"], "convert"),
            ("g.data", [], "extended"), ("g.data", ["--periodic"], "extended"),
            ("g.data", ["--periodic", "--reconvertible"], "standard"),
        ]
        for data, options, reading in rows:
            with self.subTest(data=data, options=options, reading=reading):
                first = rhogrid.read_grid(self.path(data))
                again = os.path.join(self.dir, "again")
                shutil.rmtree(again, ignore_errors=True)
                os.mkdir(again)
                with open(os.path.join(again, "x.xsf"), "w") as f:
                    f.write(self.export(*options, data=data))
                if reading == "convert":
                    run_convert(again, "x.xsf")
                else:
                    run_program(again, "x", environment={"RHOGRIDMAPPER_XSF": "extended"} if reading == "extended"
                                else {})
                second = rhogrid.read_grid(os.path.join(again, "x.data"))
                self.assertEqual(second.counts, first.counts)
                np.testing.assert_array_equal(second.density, first.density)
                np.testing.assert_allclose(second.origin, first.origin, rtol=1e-12, atol=1e-12)
                np.testing.assert_allclose(second.steps, first.steps, rtol=1e-12, atol=1e-12)
                self.assertEqual(rhogrid.read_atoms(os.path.join(again, "x.in")).labels,
                                 rhogrid.read_atoms(self.path(data[0] + ".in")).labels)

    def test_atoms_file_needed(self):
        self.convert_fixture()
        os.remove(self.path("g.in"))
        result = run_tool("xsf", self.path("g.data"), "--out", self.path("x.xsf"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"rhogrid: error: No such file or directory: {self.path('g.in')}\n")


class CommandTest(TempDirTest):
    """The command line, run as a process: each case ends with its output, or with one
    line on standard error and a non-zero status, never a traceback or a warning."""

    def test_version(self):
        result = run_tool("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, f"rhogrid {rhogrid.__version__}\n", ""))
        if os.environ.get("RGM_VERSION"):
            self.assertEqual(rhogrid.__version__, os.environ["RGM_VERSION"])

    def test_slice_options(self):
        self.convert_fixture()
        # arguments -> what standard output says, the picture written
        rows = [
            (["--axis", "c", "--index", "1"], "wrote g_c1.png\n", "g_c1.png"),
            (["--axis", "a", "--index", "2", "--log", "--contours", "4", "--label", "ψ²", "--out", "p.png"], "", "p.png"),
            (["--axis", "b", "--index", "0", "--out", "no_extension"], "", "no_extension"),
            (["--axis", "c", "--index", "0", "--periodic", "--out", "periodic.png"], "", "periodic.png"),
        ]
        for args, out, written in rows:
            with self.subTest(args=args):
                result = run_tool("slice", "g.data", *args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, out, ""))
                with open(self.path(written), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_failures_are_one_line(self):
        self.convert_fixture()
        os.mkdir(self.path("d"))
        files = {
            "zero.data": grid_file_bytes((2, 2, 2), [(1, 0, 0), (0, 0, 0), (0, 0, 1)]),
            "collinear.data": grid_file_bytes((2, 2, 2), [(1, 0, 0), (2, 0, 0), (0, 0, 1)]),
            "coplanar.data": grid_file_bytes((2, 2, 2), [(1, 0, 0), (0, 1, 0), (1, 1, 0)]),
            "one.data": grid_file_bytes((1, 2, 2), np.eye(3)),
        }
        for name, data in files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        slice_c0 = ["--axis", "c", "--index", "0"]
        hostile = os.fsdecode(b"g\x1b]0;title\x07\n\xff\xc3\xa9.data")
        # arguments -> exit status and the last line on standard error
        rows = [
            (["info", "g.xsf"], 1, 'g.xsf: not a grid file: it holds text, starting "CRYSTAL"'),
            (["info", "g.in"], 1, 'g.in: not a grid file: it holds text, starting "g"'),
            (["slice", "zero.data", *slice_c0], 1, "zero.data: del2 is zero: the grid has no extent along b"),
            (["slice", "collinear.data", *slice_c0], 1,
             "collinear.data: the step vectors are linearly dependent (voxel volume 0 bohr^3): the grid spans no volume"),
            (["slice", "coplanar.data", *slice_c0], 1,
             "coplanar.data: the step vectors are linearly dependent (voxel volume 0 bohr^3): the grid spans no volume"),
            (["slice", "g.data", *slice_c0, "--atoms", "/dev/zero"], 1,
             "/dev/zero: line 1: longer than 256 bytes: not an atoms file"),
            (["slice", "g.data", *slice_c0, "--out", "."], 1, "--out .: is a directory"),
            (["slice", "g.data", *slice_c0, "--out", "d/"], 1, "--out d/: is a directory"),
            (["slice", "g.data", *slice_c0, "--out", "g.in"], 1, "--out g.in: is the atoms file this command reads"),
            (["xsf", "g.data", "--out", "."], 1, "--out .: is a directory"),
            (["xsf", "g.data", "--out", "g.data"], 1, "--out g.data: is the grid file this command reads"),
            (["xsf", "one.data", "--atoms", "g.in", "--out", "o.xsf"], 1,
             "one.data: point counts (1, 2, 2): a direction of one point spans nothing as it is; "
             "--periodic exports it as a cell"),
            (["xsf", "g.data", "--out", "o.xsf", "--reconvertible"], 2,
             "rhogrid xsf: error: --reconvertible: the standard reading takes every grid as periodic; add --periodic"),
            (["slice", "g.data", *slice_c0, "--contours", "0"], 2,
             "rhogrid slice: error: argument --contours: 0: from 1 to 100 contour lines"),
            (["info", hostile], 1, "No such file or directory: g\\x1b]0;title\\x07\\n\\xffé.data"),
            (["info", "é" * 300], 1, "File name too long: " + "é" * 200 + "..."),
            (["info", "g.data", "\x1b[2J\x9b"], 2, "rhogrid: error: unrecognized arguments: \\x1b[2J\\x9b"),
        ]
        for args, status, last_line in rows:
            with self.subTest(args=args):
                before = {name: os.path.getmtime(self.path(name)) for name in os.listdir(self.dir)}
                result = subprocess.run([PYTHON, TOOL, *args], capture_output=True, cwd=self.dir,
                                        env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
                err = result.stderr.decode("utf-8")  # strictly: nothing cut inside a character
                self.assertEqual(result.returncode, status, err)
                self.assertEqual(result.stdout, b"")
                if status == 1:
                    self.assertEqual(err, f"rhogrid: error: {last_line}\n")
                else:  # the usage line first
                    self.assertTrue(err.startswith("usage: rhogrid"), err)
                    self.assertTrue(err.endswith(f"{last_line}\n"), err)
                self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f-\x9f]", err), err)
                self.assertEqual({name: os.path.getmtime(self.path(name)) for name in os.listdir(self.dir)}, before)
        # Zero steps draw nothing, but their numbers are printed without a warning.
        result = run_tool("info", "zero.data", cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"(?m)^voxel volume +0\.0+e\+00  bohr\^3$")

    def test_grid_too_large_for_the_memory_limit(self):
        # A valid grid file of 512^3 values (1 GiB, sparse on disk) under a 512 MiB limit.
        head = grid_file_bytes((512, 512, 512), np.eye(3), values=[])[:-8]
        size = 8 * 512 ** 3
        with open(self.path("big.data"), "wb") as f:
            f.write(head + struct.pack("<i", size))
            f.seek(len(head) + 4 + size)
            f.write(struct.pack("<i", size))
        for command in (["info"], ["xsf", "--out", "x.xsf", "--atoms", "none.in"],
                        ["slice", "--axis", "a", "--index", "0"]):
            with self.subTest(command=command[0]):
                result = run_tool(command[0], "big.data", *command[1:], cwd=self.dir, memory_limit=512 << 20)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertEqual(result.stderr, "rhogrid: error: big.data: the grid's 134217728 values (1024 MiB) "
                                                "do not fit in the memory this process may take\n")


class PipInstallTest(TempDirTest):
    def test_installed_with_pip_into_a_venv_without_network(self):
        # The venv sees numpy and matplotlib of the python3 running the tests; pip finds
        # nothing to download (--no-index) and builds from tools/ as it is.
        venv = self.path("venv")
        subprocess.run([PYTHON, "-m", "venv", "--without-pip", "--system-site-packages", venv], check=True)
        python = os.path.join(venv, "bin", "python")
        result = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir",
                                 os.path.join(SOURCE_DIR, "tools")], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.convert_fixture()
        command = os.path.join(venv, "bin", "rhogrid")
        result = subprocess.run([command, "--version"], capture_output=True, text=True)
        self.assertEqual(result.stdout, f"rhogrid {rhogrid.__version__}\n", result.stderr)
        result = subprocess.run([command, "info", "g.data"], cwd=self.dir, capture_output=True, text=True)
        self.assertIn("points        3 4 2", result.stdout)
        result = subprocess.run([python, "-c", "import rhogrid; print(rhogrid.__file__)"], cwd=self.dir,
                                capture_output=True, text=True)
        self.assertTrue(result.stdout.startswith(venv), result.stdout + result.stderr)
        # The source tree is left as it was: nothing built in it.
        self.assertEqual(sorted(n for n in os.listdir(os.path.join(SOURCE_DIR, "tools")) if n != "__pycache__"),
                         ["ensure_packages.sh", "gen_power_of_ten_table.py", "pyproject.toml", "rhogrid.py",
                          "rhogrid_build.py"])


class InstallTest(TempDirTest):
    def test_installed_program_and_tool(self):
        build = os.environ.get("RGM_BUILD_DIR")
        if not build:
            self.skipTest("RGM_BUILD_DIR not set")
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        out, _ = self.convert_fixture()
        os.rename(self.path("g.data"), self.path("first.data"))
        self.assertEqual(run_program(self.dir, program=os.path.join(prefix, "bin", "rhogridmapper")), out)
        with open(self.path("g.data"), "rb") as a, open(self.path("first.data"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        result = subprocess.run([os.path.join(prefix, "bin", "rhogrid"), "info", self.path("g.data")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("points        3 4 2", result.stdout)
        module_dirs = [d for d, _, files in os.walk(prefix) if "rhogrid.py" in files]
        self.assertEqual(len(module_dirs), 1)
        result = subprocess.run([PYTHON, "-c", "import rhogrid; print(rhogrid.read_grid('g.data').counts)"],
                                cwd=self.dir, capture_output=True, text=True,
                                env=dict(os.environ, PYTHONPATH=module_dirs[0]))
        self.assertEqual(result.stdout, "(3, 4, 2)\n", result.stderr)


if __name__ == "__main__":
    unittest.main()
