"""`rhogridmapper convert` checked against a reference reader written here with numpy.

Environment: RGM_PROGRAM (the built rhogridmapper), RGM_SOURCE_DIR (the source tree,
with ../shared/corpus-volumetric and ../shared/corpus beside it). Run by ctest, one test
case class per ctest test; every test works in a temporary directory of its own.

The reference reads a cube or VASP file by the rules of the formats in the simplest way
numpy allows (the whole file split into words), and gives what the grid file and the
atoms file must hold: record 6, the origin, the steps, the atom positions.
"""
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import numpy as np

SOURCE_DIR = os.environ.get("RGM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.environ.get("RGM_PROGRAM", os.path.join(SOURCE_DIR, "build", "release", "rhogridmapper"))
VOLUMETRIC = os.path.join(SOURCE_DIR, "..", "shared", "corpus-volumetric")
STRUCTURES = os.path.join(SOURCE_DIR, "..", "shared", "corpus")
BOHR = 0.529177010059356689453125


def number(word):
    return float(word.replace("D", "E").replace("d", "e"))


def reference_cube(path, value=0):
    """Origin, steps (bohr), atom positions (bohr) and the values as a (N1, N2, N3) array."""
    with open(path) as f:
        lines = f.read().split("\n")
    natoms, *origin = lines[2].split()[:4]
    natoms, origin = int(natoms), np.array([number(x) for x in origin])
    counts, steps = [], []
    for line in lines[3:6]:
        n, *v = line.split()
        counts.append(int(n))
        steps.append([number(x) for x in v])
    steps = np.array(steps)
    atoms = np.array([[number(x) for x in line.split()[2:5]] for line in lines[6:6 + abs(natoms)]])
    words = " ".join(lines[6 + abs(natoms):]).split()
    per_point = 1
    if natoms < 0:
        per_point = int(words[0])
        words = words[1 + per_point:]
    values = np.array([number(w) for w in words])
    if counts[0] < 0:
        origin, steps, atoms = origin / BOHR, steps / BOHR, atoms / BOHR
    shape = tuple(abs(n) for n in counts)
    return origin, steps, atoms.reshape(-1, 3), values.reshape(shape + (per_point,))[..., value]


def reference_vasp(path, per_volume=True):
    """The same for a VASP file (scale 1 or positive, species line, block 1)."""
    with open(path) as f:
        lines = [line.rstrip("\r") for line in f.read().split("\n")]
    scale = number(lines[1].split()[0])
    lattice = np.array([[number(x) for x in line.split()[:3]] for line in lines[2:5]]) * scale
    counts = [int(x) for x in lines[6].split()]
    at = 7
    if lines[at].strip()[0] in "Ss":
        at += 1
    cartesian = lines[at].strip()[0] in "CcKk"
    positions = np.array([[number(x) for x in line.split()[:3]] for line in lines[at + 1:at + 1 + sum(counts)]])
    positions = positions * scale if cartesian else positions @ lattice
    at += 1 + sum(counts)
    while not lines[at].split():
        at += 1
    grid = [int(x) for x in lines[at].split()]
    words = " ".join(lines[at + 1:]).split()[:int(np.prod(grid))]
    values = np.array([number(w) for w in words]).reshape(grid, order="F")
    lattice_bohr = lattice / BOHR
    if per_volume:
        values = values / abs(np.linalg.det(lattice_bohr))
    steps = lattice_bohr / np.array(grid)[:, None]
    return np.zeros(3), steps, positions / BOHR, values


def read_grid_file(path):
    """The six records of a grid file: mesh, origin, steps, values as a (M1, M2, M3) array."""
    with open(path, "rb") as f:
        data = f.read()
    records, at = [], 0
    while at < len(data):
        (length,) = struct.unpack_from("<i", data, at)
        records.append(data[at + 4:at + 4 + length])
        at += 8 + length
    mesh = struct.unpack("<3i", records[0])
    origin = np.frombuffer(records[1], "<f8")
    steps = np.array([np.frombuffer(r, "<f8") for r in records[2:5]])
    values = np.frombuffer(records[5], "<f8").reshape(mesh)
    return mesh, origin, steps, values


def read_atoms_file(path):
    with open(path) as f:
        return np.array([[float(x) for x in m.groups()]
                         for m in re.finditer(r"R=\s*(\S+)\s+(\S+)\s+(\S+)", f.read())])


class ConvertTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(VOLUMETRIC):
            self.skipTest("no corpus beside the project")
        self.dir = tempfile.mkdtemp(prefix="rgm-convert-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def convert(self, *args):
        r = subprocess.run([PROGRAM, "convert", *args], cwd=self.dir, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r.stdout.decode()

    def outputs(self, stem):
        return read_grid_file(os.path.join(self.dir, stem + ".data")), read_atoms_file(os.path.join(self.dir, stem + ".in"))


class ReferenceTest(ConvertTest):
    def test_every_converting_file_against_the_reference(self):
        cases = [("cp2k_elec.cube", "cube"), ("critic2_017_cube_files.cube", "cube"),
                 ("gaussian_cubegen_h2o_5points.cube", "cube"), ("horton_jbw_coarse_aedens.cube", "cube"),
                 ("psi4_Da.cube", "cube"), ("chargemol_nacl_CHGCAR", "vasp"),
                 ("critic2_017_cube_files.CHGCAR", "vasp"), ("pymatgen_CHGCAR.nospin.gz", "vasp"),
                 ("pymatgen_LOCPOT.vasp642", "vasp"), ("vasp643_graphene_CHG", "vasp"),
                 ("vasp643_no_polarized_CHGCAR", "vasp")]
        for name, kind in cases:
            with self.subTest(file=name):
                path = os.path.join(VOLUMETRIC, name)
                if name.endswith(".gz"):
                    # Stored compressed: converted from its gunzipped bytes.
                    plain = os.path.join(self.dir, name[:-3])
                    with gzip.open(path) as src, open(plain, "wb") as dst:
                        dst.write(src.read())
                    path = plain
                self.convert(path)
                stem = re.sub(r"\.cube$", "", os.path.basename(path))
                if kind == "cube":
                    origin, steps, atoms, values = reference_cube(path)
                else:
                    origin, steps, atoms, values = reference_vasp(path, per_volume="LOCPOT" not in name)
                (mesh, g_origin, g_steps, g_values), g_atoms = self.outputs(stem)
                self.assertEqual(mesh, values.shape)
                np.testing.assert_allclose(g_origin, origin, rtol=1e-14, atol=0)
                np.testing.assert_allclose(g_steps, steps, rtol=1e-13, atol=1e-15)
                np.testing.assert_allclose(g_values, values, rtol=1e-13, atol=0)
                # The atoms file prints f12.5.
                np.testing.assert_allclose(g_atoms, atoms, rtol=0, atol=5.1e-6)

    def test_an_orbital_chosen_by_its_id(self):
        path = os.path.join(VOLUMETRIC, "orca_grid20mo6-8.cube")
        self.convert("--value", "8", path)
        (_, _, _, values), _ = self.outputs("orca_grid20mo6-8")
        # The program's number conversion may leave the last bit of a long or far value.
        np.testing.assert_allclose(values, reference_cube(path, value=2)[3], rtol=3e-16, atol=0)


class UreaTest(ConvertTest):
    """One density written by one program as XSF, cube and CHGCAR."""

    def test_three_files_give_one_grid(self):
        xsf = os.path.join(STRUCTURES, "critic2_urea_cube.xsf")
        if not os.path.exists(xsf):
            self.skipTest("no structure corpus beside the project")
        cube = os.path.join(VOLUMETRIC, "critic2_017_cube_files.cube")
        chgcar = os.path.join(VOLUMETRIC, "critic2_017_cube_files.CHGCAR")
        self.convert(xsf, cube, chgcar)
        (x_mesh, x_origin, x_steps, x_values), _ = self.outputs("critic2_urea_cube")
        (c_mesh, c_origin, c_steps, c_values), _ = self.outputs("critic2_017_cube_files")
        (v_mesh, v_origin, v_steps, v_values), _ = self.outputs("critic2_017_cube_files.CHGCAR")
        self.assertEqual(x_mesh, (10, 10, 10))
        self.assertEqual(c_mesh, x_mesh)
        self.assertEqual(v_mesh, x_mesh)
        # The cube's bohr come from the writer's constant, the others' from the program's.
        scale = np.abs(c_steps).max()
        for origin, steps in ((x_origin, x_steps), (v_origin, v_steps)):
            np.testing.assert_allclose(origin, c_origin, rtol=5e-7, atol=5e-7 * scale)
            np.testing.assert_allclose(steps, c_steps, rtol=5e-7, atol=5e-7 * scale)
        peak = np.abs(c_values).max()
        np.testing.assert_allclose(c_values, x_values, rtol=1e-12, atol=1e-12 * peak)
        np.testing.assert_allclose(v_values, c_values, rtol=2e-6, atol=2e-6 * peak)
        print(f"\nurea: steps XSF/cube {np.abs(x_steps - c_steps).max() / scale:.3e}, "
              f"CHGCAR/cube {np.abs(v_steps - c_steps).max() / scale:.3e}; values cube/XSF "
              f"{np.abs(c_values - x_values).max() / peak:.3e}, CHGCAR/cube {np.abs(v_values - c_values).max() / peak:.3e}")


class AseTest(ConvertTest):
    """Crystal densities written as XSF by ASE (write_xsf: N points a direction, spanning
    vectors cell * (N + 1) / N, six decimals) give the grid of the cube they came from."""

    def console_figures(self, out, label):
        return [float(m) for m in re.findall(re.escape(label) + r"\s*(\S+)", out)]

    def test_ase_files_give_the_grid_of_their_cube(self):
        import ase.io
        from ase.io.cube import read_cube_data
        from ase.units import Bohr as ase_bohr

        # ASE's angstrom come from its own bohr constant, the program's bohr from its own.
        ratio = ase_bohr / BOHR
        for name in ("cp2k_elec", "critic2_017_cube_files", "baderkit_CHGCAR"):
            with self.subTest(file=name):
                cube = os.path.join(VOLUMETRIC, name + ".cube")
                data, atoms = read_cube_data(cube)
                atoms.pbc = True  # a crystal: PRIMVEC and PRIMCOORD
                xsf = os.path.join(self.dir, name + "_ase.xsf")
                ase.io.write(xsf, atoms, format="xsf", data=data)
                out = self.convert(xsf, cube)
                self.assertEqual(out.count("\r\n written by ASE: N points a direction, steps cell/N\r\n"), 1, out)
                self.assertLess(out.index("written by ASE"), out.index("open  " + cube))

                (x_mesh, x_origin, x_steps, x_values), x_atoms = self.outputs(name + "_ase")
                (c_mesh, c_origin, c_steps, c_values), _ = self.outputs(name)
                _, _, atoms_bohr, _ = reference_cube(cube)
                self.assertEqual(x_mesh, c_mesh)
                np.testing.assert_array_equal(x_origin, c_origin)
                # The cell with fourteen decimals, divided by N.
                np.testing.assert_allclose(x_steps, c_steps * ratio, rtol=1e-13, atol=1e-14)
                # The values with six decimals.
                np.testing.assert_allclose(x_values, c_values, rtol=0, atol=5.0001e-7)
                np.testing.assert_allclose(x_atoms, atoms_bohr * ratio, rtol=0, atol=5.1e-6)
                (x_volume, c_volume), (x_sum, c_sum) = (self.console_figures(out, "Cell Volume :"),
                                                        self.console_figures(out, "Sum rho     :"))
                self.assertAlmostEqual(x_volume, c_volume * ratio**3, delta=1.1e-5)
                self.assertAlmostEqual(x_sum, c_sum, delta=1e-5 * abs(c_sum))


if __name__ == "__main__":
    unittest.main()
