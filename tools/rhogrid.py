#!/usr/bin/python3
"""Reads the outputs of rhogridmapper: the grid file (.data) and the atoms file (.in).

As a module:

    import rhogrid
    grid = rhogrid.read_grid("si.data")    # counts, origin, steps, density
    grid.density[i, j, k]                  # point origin + i*del1 + j*del2 + k*del3 (bohr)
    atoms = rhogrid.read_atoms("si.in")    # name, labels, positions (bohr), radii

As a command:

    rhogrid info  FILE.data
    rhogrid slice FILE.data --axis a|b|c --index N [--out slice.png] [--atoms FILE.in]
                  [--label TEXT] [--log] [--contours N] [--dpi DPI] [--periodic]
    rhogrid xsf   FILE.data [--atoms FILE.in] --out FILE.xsf [--periodic [--reconvertible]]
    rhogrid --version

The grid file holds M1 x M2 x M3 points and does not say whether they are periodic (a
crystal's cell, whose last point in each direction, the repeat of the first, was left
out) or not (a molecule's box, every point kept). slice and xsf use the points as they
are; --periodic adds the repeat of the first point at the end of each direction.

A damaged grid file, a malformed atoms file, a grid too large for memory or a bad
argument ends the command with one line on standard error and exit status 1 (2 for a
bad argument, after the usage line). File names in those lines have their control
characters escaped.
"""
import argparse
import math
import os
import re
import sys
import textwrap
import unicodedata
import warnings
from typing import List, NamedTuple

import numpy as np

__version__ = "1.0.0"

# Lengths: the program divides every length in angstrom by 0.529177 held in single
# precision, i.e. exactly this double.
BOHR_IN_ANGSTROM = 0.529177010059356689453125

RECORD_NAMES = ("point counts", "origin", "del1", "del2", "del3", "density")

# The longest line read from an atoms file; the program writes lines of under 110 bytes.
ATOMS_LINE_LIMIT = 256
# File names and other outside text in messages: at most this many characters.
SHOWN_LIMIT = 200
_ESCAPES = {"\t": "\\t", "\r": "\\r", "\n": "\\n"}


def shown(text, limit=SHOWN_LIMIT):
    """Text from outside (a file name, a line of a file) as it may go to a terminal.

    A control or format character is escaped as \\t, \\r, \\n, \\xNN or \\uNNNN, a byte that
    is not UTF-8 (held by Python as a lone surrogate) as \\xNN; any other character stays.
    Past `limit` characters the text is cut, between two characters, and "..." follows:
        shown("a\\x1b[2Jb.data")  -> "a\\\\x1b[2Jb.data"
        shown("\\udcff.data")      -> "\\\\xff.data"
        shown("é" * 300)          -> "é" * 200 + "..."
    """
    pieces = []
    for n, ch in enumerate(str(text)):
        if n == limit:
            pieces.append("...")
            break
        code = ord(ch)
        if ch in _ESCAPES:
            ch = _ESCAPES[ch]
        elif 0xDC80 <= code <= 0xDCFF:
            ch = f"\\x{code - 0xDC00:02x}"
        elif unicodedata.category(ch) in ("Cc", "Cf", "Cs", "Zl", "Zp"):
            ch = f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}" if code < 0x10000 else f"\\U{code:08x}"
        pieces.append(ch)
    return "".join(pieces)


ELEMENTS = (
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn "
    "Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce "
    "Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn "
    "Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl "
    "Mc Lv Ts Og").split()
ATOMIC_NUMBERS = {symbol.upper(): z for z, symbol in enumerate(ELEMENTS, start=1)}


class GridFileError(ValueError):
    """A grid file whose record framing is damaged; names the record and the byte offset."""

    def __init__(self, path, record, offset, what):
        self.path, self.record, self.offset = path, record, offset
        super().__init__(f"{shown(path)}: record {record} ({RECORD_NAMES[record - 1]}) "
                         f"at byte offset {offset}: {what}")


class NotAGridFileError(GridFileError):
    """A text file (an atoms file, a structure file) given where a grid file belongs."""

    def __init__(self, path, first_line):
        self.path, self.record, self.offset = path, 1, 0
        ValueError.__init__(self, f"{shown(path)}: not a grid file: it holds text, "
                                  f"starting \"{shown(first_line, 60)}\"")


class GridTooLargeError(MemoryError):
    """A grid file whose values do not fit in the memory this process may take."""


class AtomsFileError(ValueError):
    """An atoms file that does not have the layout the program writes."""


class Grid(NamedTuple):
    counts: tuple          # point counts M1, M2, M3 (record 1): the points held in each direction
    origin: np.ndarray     # (3,) bohr
    steps: np.ndarray      # (3, 3) bohr, rows del1, del2, del3
    density: np.ndarray    # (M1, M2, M3), density[i, j, k]


class Atoms(NamedTuple):
    name: str              # data set name (line 1)
    labels: List[str]      # e.g. "Si1", "H_7"
    positions: np.ndarray  # (n, 3) bohr, as printed (5 decimals)
    radii: np.ndarray      # (n,) minimum radii, as printed (2 decimals)


def read_grid(path):
    """Reads a grid file, checking every record's framing.

    Each of the six records must be a 32-bit little-endian byte count, the payload and the
    same count again; records 1 to 5 hold 12, 24, 24, 24, 24 bytes and record 6 eight bytes
    per distinct point of the counts in record 1; nothing may follow record 6. Any other
    content raises GridFileError naming the record and the byte offset of the fault
    (NotAGridFileError for a text file); a grid larger than the memory this process may
    take raises GridTooLargeError.
    """
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        offset = 0
        payloads = []
        expected = [12, 24, 24, 24, 24, None]
        for record in range(1, 7):
            if record == 6:
                counts = payloads[0]
                points = math.prod(int(m) for m in counts) if min(counts) > 0 else 0
                expected[5] = 8 * points
            want = expected[record - 1]

            def fail(at, what):
                raise GridFileError(path, record, at, what)

            if offset == size:
                fail(offset, f"missing: the file ends after {record - 1} records")
            if size - offset < 4:
                fail(offset, f"truncated: the file ends {size - offset} bytes into its leading length field")
            f.seek(offset)
            lead = int(np.frombuffer(f.read(4), "<i4")[0])
            end = offset + 4 + want
            trail_of_want = None
            if end + 4 <= size:
                f.seek(end)
                trail_of_want = int(np.frombuffer(f.read(4), "<i4")[0])
            if record == 1 and lead != want:
                f.seek(0)
                _refuse_text(path, f.read(256))
            if lead == want:
                if end + 4 > size:
                    fail(offset, f"truncated: the record needs {want + 8} bytes, "
                                 f"the file ends {size - offset} bytes after its start")
                if trail_of_want != want:
                    fail(end, f"bad trailing length field {trail_of_want}, "
                              f"the leading field and the payload say {want}")
            else:
                # The record is framed consistently but has the wrong size?
                consistent = False
                if lead >= 0 and offset + 8 + lead <= size:
                    f.seek(offset + 4 + lead)
                    consistent = int(np.frombuffer(f.read(4), "<i4")[0]) == lead
                if trail_of_want == want or not consistent:
                    fail(offset, f"bad leading length field {lead}, expected {want}")
                if record == 6:
                    fail(offset, f"payload of {lead} bytes does not match the counts "
                                 f"{counts[0]} {counts[1]} {counts[2]} ({want} bytes)")
                fail(offset, f"payload of {lead} bytes, expected {want}")
            f.seek(offset + 4)
            if record < 6:
                payloads.append(np.frombuffer(f.read(want), "<i4" if record == 1 else "<f8"))
            else:
                try:
                    values = np.empty(points, dtype=np.float64)
                except MemoryError:
                    raise GridTooLargeError(
                        f"{shown(path)}: the grid's {points} values ({want / 2**20:.0f} MiB) do not fit "
                        f"in the memory this process may take") from None
                if f.readinto(memoryview(values.view(np.uint8))) != want:
                    fail(offset, "truncated while reading the payload")
                if sys.byteorder != "little":
                    values.byteswap(inplace=True)
            offset = end + 4
        if offset != size:
            raise GridFileError(path, 6, offset, f"extra bytes: {size - offset} bytes follow the last record")
    counts = tuple(int(m) for m in payloads[0])
    shape = tuple(max(m, 0) for m in counts)  # a count of 0 or less: no values at all
    return Grid(counts, payloads[1].astype(np.float64), np.array(payloads[2:5], dtype=np.float64),
                values.reshape(shape))


def _refuse_text(path, head):
    """Raises NotAGridFileError when the first bytes of a file are text."""
    if head and all(b >= 0x20 and b != 0x7F or b in b"\t\n\r\f" for b in head):
        first_line = head.split(b"\n")[0].rstrip(b"\r").decode("utf-8", "surrogateescape")
        raise NotAGridFileError(path, first_line)


_ATOM_LINE = re.compile(r"!ATOM   NAME='([^']*)'  R= (.{12})(.{12})(.{12})   RMIN=(.{4})  MOL=1   !END$")


def read_atoms(path):
    """Reads an atoms file: its name line, the 1.0 line, one !ATOM line per atom, !EOB.

    The file is read a line at a time, and a line longer than ATOMS_LINE_LIMIT bytes ends
    the reading (AtomsFileError), so a stream without line ends (/dev/zero) takes no memory.
    """
    def fail(number, what):
        raise AtomsFileError(f"{shown(path)}: line {number}: {what}")

    labels, positions, radii = [], [], []
    with open(path, "rb") as f:
        def lines():
            number = 0
            while True:
                line = f.readline(ATOMS_LINE_LIMIT + 1)
                if not line:
                    return
                number += 1
                if len(line) > ATOMS_LINE_LIMIT and not line.endswith(b"\n"):
                    fail(number, f"longer than {ATOMS_LINE_LIMIT} bytes: not an atoms file")
                yield number, line.decode("latin-1").rstrip("\r\n")

        head = []  # the name line, the 1.0 line, and the line read last: !EOB if it is the last
        for number, line in lines():
            if len(head) < 3:
                head.append(line)
                continue
            _read_atom_line(head[2], number - 1, fail, labels, positions, radii)
            head[2] = line
        if len(head) < 3:
            fail(len(head) + 1, "missing: an atoms file has at least a name, a 1.0 and an !EOB line")
        if head[2].strip() != "!EOB":
            fail(number, "the last line is not !EOB")
    return Atoms(head[0], labels, np.array(positions, dtype=np.float64).reshape(-1, 3),
                 np.array(radii, dtype=np.float64))


def _read_atom_line(line, number, fail, labels, positions, radii):
    match = _ATOM_LINE.match(line)
    if not match:
        fail(number, "not an !ATOM NAME=... R=... RMIN=... record")
    try:
        positions.append([float(match.group(c)) for c in (2, 3, 4)])
        radii.append(float(match.group(5)))
    except ValueError:
        fail(number, "a position or radius field does not hold a number (a field of asterisks?)")
    labels.append(match.group(1))


def atomic_number(label):
    """Element of an atoms-file label: "Si12" -> 14, "H_7" -> 1."""
    symbol = label.rstrip("0123456789").rstrip("_")
    z = ATOMIC_NUMBERS.get(symbol.upper())
    if z is None:
        raise AtomsFileError(f"label '{shown(label)}': '{shown(symbol)}' is not an element symbol")
    return z


def voxel_volume(steps):
    """del3 . (del1 x del2), in the order of operations of the program."""
    d1, d2, d3 = steps
    cx = d1[1] * d2[2] - d1[2] * d2[1]
    cy = d1[2] * d2[0] - d1[0] * d2[2]
    cz = d1[0] * d2[1] - d1[1] * d2[0]
    return (d3[0] * cx + d3[2] * cz) + d3[1] * cy


def density_sum(density):
    """Sum of the values one by one with the first index fastest, as the program adds them."""
    total = np.float64(0.0)
    for k in range(density.shape[2]):
        plane = np.ascontiguousarray(density[:, :, k].T).ravel()
        total = np.add.accumulate(np.concatenate(([total], plane)))[-1]
    return float(total)


def matching_atoms_file(data_path):
    return os.path.splitext(data_path)[0] + ".in"


# ---------------------------------------------------------------- info

def info(path, out=sys.stdout):
    grid = read_grid(path)
    volume = voxel_volume(grid.steps)
    integral = density_sum(grid.density) * volume

    def vec(v):
        return "  ".join(f"{x:22.15e}" for x in v)

    print(f"file          {shown(path)}", file=out)
    print(f"points        {grid.counts[0]} {grid.counts[1]} {grid.counts[2]}", file=out)
    print(f"origin        {vec(grid.origin)}  bohr", file=out)
    for n in range(3):
        print(f"del{n + 1}          {vec(grid.steps[n])}  bohr", file=out)
    print(f"voxel volume  {volume:.15e}  bohr^3", file=out)
    if grid.density.size:
        print(f"minimum       {grid.density.min():.15e}", file=out)
        print(f"maximum       {grid.density.max():.15e}", file=out)
    else:
        print("minimum       (no values)", file=out)
        print("maximum       (no values)", file=out)
    print(f"integral      {integral:.5f}  ({integral!r}: sum of the values times the voxel volume)",
          file=out)


# ---------------------------------------------------------------- slice

AXES = "abc"
# Positions come from the atoms file with five decimals in bohr: an atom this close (as a
# fraction of the cell) to a face or to the middle between two planes counts as on it.
EDGE = 1e-5


def plane_frame(grid, axis):
    """The two in-plane directions of a plane across `axis` and an orthonormal frame of it."""
    a = AXES.index(axis)
    p, q = [n for n in range(3) if n != a]
    u, v = grid.steps[p], grid.steps[q]
    e1 = u / np.linalg.norm(u)
    w = v - np.dot(v, e1) * e1
    e2 = w / np.linalg.norm(w)
    return a, p, q, e1, e2


def atoms_near_plane(grid, atoms, axis, index, periodic=False):
    """Atoms whose nearest plane across `axis` is plane `index` (within half a step), as
    (label, x, y) in the plot frame of slice_figure().

    periodic=False: each atom where it is, if it lies within the plane's points (an atom
    half a step past the last plane, or off the plane's edges, is on no plane).
    periodic=True: the points are a cell repeated in every direction; an atom counts with
    its periodic images, and one on an edge of the plane is drawn on the opposite edge too.
    """
    a, p, q, e1, e2 = plane_frame(grid, axis)
    counts = np.array(grid.counts, dtype=np.float64)
    cell = grid.steps * counts[:, None]  # rows: the steps times the point counts
    fractions = np.linalg.solve(cell.T, (atoms.positions - grid.origin).T).T
    if periodic:
        fractions -= np.floor(fractions)
        fractions[fractions > 1 - EDGE] -= 1.0  # on the far face: the same atom as on the near one
    m = grid.counts[a]
    found = []
    for label, f in zip(atoms.labels, fractions):
        off = (f[a] - index / m + 0.5) % 1.0 - 0.5 if periodic else f[a] - index / m
        if abs(off) * m > 0.5 + EDGE:
            continue
        if not periodic:
            if all(-EDGE <= f[n] <= (counts[n] - 1) / counts[n] + EDGE for n in (p, q)):
                r = f[p] * cell[p] + f[q] * cell[q]
                found.append((label, float(np.dot(r, e1)), float(np.dot(r, e2))))
            continue
        # An atom on an edge of the plane is drawn on the opposite edge too.
        for fp in [f[p]] + ([f[p] + 1.0] if abs(f[p]) < EDGE else []):
            for fq in [f[q]] + ([f[q] + 1.0] if abs(f[q]) < EDGE else []):
                r = fp * cell[p] + fq * cell[q]
                found.append((label, float(np.dot(r, e1)), float(np.dot(r, e2))))
    return found


DENSITY_LABEL = "density (e/bohr³)"


def check_steps(path, steps):
    """Refuses step vectors that span no volume: a plane of them cannot be drawn."""
    for n, step in enumerate(steps):
        if not np.all(np.isfinite(step)):
            raise ValueError(f"{shown(path)}: del{n + 1} is not finite: {step[0]!r} {step[1]!r} {step[2]!r}")
        if not np.any(step):
            raise ValueError(f"{shown(path)}: del{n + 1} is zero: the grid has no extent along {AXES[n]}")
    scale = math.prod(float(np.linalg.norm(step)) for step in steps)
    volume = voxel_volume(steps)
    if not abs(volume) > 1e-12 * scale:
        raise ValueError(f"{shown(path)}: the step vectors are linearly dependent (voxel volume {volume:.3g} "
                         f"bohr^3): the grid spans no volume")


def default_slice_name(path, axis, index):
    """si.data, plane c = 8 -> si_c8.png, in the working directory."""
    return f"{os.path.splitext(os.path.basename(path))[0]}_{axis}{index}.png"


def check_output(out, inputs):
    """Refuses an output name that is a directory or one of the files the command reads,
    given as (what, path) pairs; compared by identity, so links count."""
    if out == "":
        raise ValueError("--out: the file name is empty")
    if out.endswith(os.sep) or os.path.isdir(out):
        raise ValueError(f"--out {shown(out)}: is a directory")
    for what, path in inputs:
        if path is not None and os.path.exists(out) and os.path.exists(path) and os.path.samefile(out, path):
            raise ValueError(f"--out {shown(out)}: is {what} this command reads")


def fit_title(fig, ax, name, detail):
    """Sets the title "name: detail" of `ax`; when that does not fit in the figure, the
    name goes on lines of its own above the detail, cut into shorter lines until every
    line lies within the figure."""
    renderer = fig.canvas.get_renderer()
    text, width = f"{name}: {detail}", None
    while True:
        title = ax.set_title(text)
        fig.tight_layout()
        box = title.get_window_extent(renderer)
        if box.x0 >= 2 and box.x1 <= fig.bbox.width - 2 or width == 1:
            return title
        longest = max(len(line) for line in text.split("\n"))
        width = max(1, min(longest - 1, int(longest * (fig.bbox.width - 4) / box.width)))
        text = "\n".join(textwrap.wrap(name + ":", width, break_on_hyphens=False) + textwrap.wrap(detail, width))


def slice_png(path, axis, index, out=None, atoms_path=None, dpi=100, label=DENSITY_LABEL, log=False,
              contours=0, periodic=False):
    """Draws plane `index` across cell axis `axis` of a grid file (slice_figure) into `out`
    (default: default_slice_name, in the working directory) and returns the name written.
    The atoms are those of `atoms_path`, else of the .in file beside the grid file if there."""
    grid = read_grid(path)
    if atoms_path is None:
        default = matching_atoms_file(path)
        atoms_path = default if os.path.exists(default) else None
    atoms = read_atoms(atoms_path) if atoms_path is not None else None
    if out is None:
        out = default_slice_name(path, axis, index)
    check_output(out, [("the grid file", path), ("the atoms file", atoms_path)])
    fig = slice_figure(grid, atoms, axis, index, shown(os.path.basename(path)), dpi, label, log, contours,
                       path, periodic)
    import matplotlib.pyplot as plt
    # The file is exactly `out`, a PNG unless its extension names another format. No
    # software/version text in a PNG: the same grid gives the same picture bytes.
    extension = os.path.splitext(out)[1][1:].lower()
    picture = extension if extension in fig.canvas.get_supported_filetypes() else "png"
    try:
        fig.savefig(out, dpi=dpi, format=picture, metadata={"Software": None} if picture == "png" else None)
    finally:
        plt.close(fig)
    return out


def slice_figure(grid, atoms, axis, index, name, dpi=100, label=DENSITY_LABEL, log=False, contours=0,
                 path=None, periodic=False):
    """The figure of plane `index` across cell axis `axis`: the density at the plane's
    points with a colour bar labelled `label`, axes in bohr, the atoms (or None) whose
    nearest plane it is marked (atoms_near_plane), and the title "name: plane ...".
    `periodic`: the first point of each in-plane direction is repeated after its last
    one, so that the picture spans the whole cell (a crystal's grid). `log`: colours on a
    log scale, values of 0 or less in the colour of the smallest positive value of the
    plane; `contours`: that many contour lines, evenly spaced between the plane's minimum
    and maximum (on the log scale with `log`). `path` names the grid in failure texts."""
    path = path or name
    if axis not in AXES:
        raise ValueError(f"axis {axis!r}: choose a, b or c")
    if grid.density.size == 0:
        raise ValueError(f"{shown(path)}: point counts {grid.counts} give no grid to draw")
    check_steps(path, grid.steps)
    a, p, q, e1, e2 = plane_frame(grid, axis)
    m = grid.counts[a]
    if not 0 <= index < m:
        raise ValueError(f"index {index}: the grid has planes 0 to {m - 1} across {axis}")

    plane = np.take(grid.density, index, axis=a)              # (Mp, Mq)
    if periodic:
        plane = np.pad(plane, ((0, 1), (0, 1)), mode="wrap")   # the repeat of the first points
    low, high = float(plane.min()), float(plane.max())
    if log:
        positive = plane[plane > 0]
        if positive.size == 0:
            raise ValueError(f"plane {axis} = {index}: no value above 0 to draw on a log scale")
        low = float(positive.min())
        plane = np.maximum(plane, low)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.colors import LogNorm

    ip, iq = np.meshgrid(np.arange(plane.shape[0]), np.arange(plane.shape[1]), indexing="ij")
    points = ip[..., None] * grid.steps[p] + iq[..., None] * grid.steps[q]
    x, y = points @ e1, points @ e2

    fig, ax = plt.subplots(figsize=(6, 5), dpi=dpi)
    mesh = ax.pcolormesh(x, y, plane, shading="gouraud", cmap="viridis",
                         norm=LogNorm(vmin=low, vmax=high) if log else None)
    bar = fig.colorbar(mesh, ax=ax, label=label)
    if contours and low < high:
        levels = (np.geomspace if log else np.linspace)(low, high, contours + 2)[1:-1]
        bar.add_lines(ax.contour(x, y, plane, levels=levels, colors="white", linewidths=0.6))
    if atoms is not None:
        mid_x, mid_y = (x.min() + x.max()) / 2, (y.min() + y.max()) / 2
        for atom, ax_x, ax_y in atoms_near_plane(grid, atoms, axis, index, periodic):
            ax.plot(ax_x, ax_y, "o", markersize=7, markerfacecolor="white", markeredgecolor="black",
                    clip_on=False)
            right, top = ax_x > mid_x, ax_y > mid_y  # the label toward the middle, inside the plot
            ax.annotate(atom, (ax_x, ax_y), xytext=(-5 if right else 5, -5 if top else 5),
                        textcoords="offset points", ha="right" if right else "left",
                        va="top" if top else "bottom", color="white", fontsize=9, fontweight="bold")
    orthogonal = abs(np.dot(grid.steps[q], e1)) < 1e-12 * np.linalg.norm(grid.steps[q])
    ax.set_xlabel(f"along {AXES[p]} (bohr)")
    ax.set_ylabel(f"along {AXES[q]} (bohr)" if orthogonal else
                  f"perpendicular to {AXES[p]}, toward {AXES[q]} (bohr)")
    depth = index * np.linalg.norm(grid.steps[a])
    ax.set_aspect("equal")
    fit_title(fig, ax, name, f"plane {axis} = {index} of {m} ({depth:.4f} bohr)")
    return fig


# ---------------------------------------------------------------- xsf

RECONVERTIBLE_ALONE = "--reconvertible: the standard reading takes every grid as periodic; add --periodic"


def write_xsf(path, out, atoms_path=None, reconvertible=False, periodic=False):
    """Writes the grid and its atoms as a structure file in angstrom, the grid file's points
    as they are, or with `periodic` as a crystal's cell.

    As they are: a molecule's file (ATOMS, the atoms by element symbol) whose grid has the
    M1 x M2 x M3 points and the spanning vectors (M - 1) * step, so that a reader of
    general grids gets those points.
    periodic: a CRYSTAL with PRIMVEC M * step and a grid of (M1+1) x (M2+1) x (M3+1)
    points, the first point of each direction repeated after the last, spanning the cell.
    `reconvertible` (periodic only) spells the grid block as the standard reading reads it.
    The first line, a comment, says which.
    """
    if reconvertible and not periodic:
        raise ValueError(RECONVERTIBLE_ALONE)
    grid = read_grid(path)
    atoms_path = atoms_path or matching_atoms_file(path)
    atoms = read_atoms(atoms_path)
    numbers = [atomic_number(label) for label in atoms.labels]
    if min(grid.counts) <= 0:
        raise ValueError(f"{shown(path)}: point counts {grid.counts} give no grid to export")
    if not periodic and min(grid.counts) == 1:
        raise ValueError(f"{shown(path)}: point counts {grid.counts}: a direction of one point spans nothing "
                         f"as it is; --periodic exports it as a cell")
    check_output(out, [("the grid file", path), ("the atoms file", atoms_path)])
    angstrom = BOHR_IN_ANGSTROM
    intervals = np.array(grid.counts, dtype=np.float64) - (0 if periodic else 1)
    spans = grid.steps * intervals[:, None] * angstrom
    points = np.pad(grid.density, ((0, 1), (0, 1), (0, 1)), mode="wrap") if periodic else grid.density

    def vec(v):
        return " ".join(f"{x!r:>24}" for x in (float(c) for c in v))

    def by(counts):
        return " x ".join(str(n) for n in counts)

    if reconvertible:
        block, grid_begin, block_end = "BEGIN_BLOCK_DATAGRID3D", "DATAGRID_3D_density", "END_BLOCK_DATAGRID3D"
    else:
        block, grid_begin, block_end = "BEGIN_BLOCK_DATAGRID_3D", "BEGIN_DATAGRID_3D_density", "END_BLOCK_DATAGRID_3D"
    if periodic:
        what = (f"periodic: the grid file's {by(grid.counts)} points and the repeat of the first point "
                f"at the end of each direction")
    else:
        what = f"the grid file's {by(grid.counts)} points as they are, no periodic repeat (--periodic adds it)"
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"# {shown(atoms.name.strip())}: density from {shown(os.path.basename(path))}, "
                f"lengths in angstrom; {what}\n")
        if periodic:
            f.write("CRYSTAL\nPRIMVEC\n")
            for row in spans:
                f.write(f"  {vec(row)}\n")
            f.write(f"PRIMCOORD\n  {len(numbers)} 1\n")
        else:
            f.write("ATOMS\n")
        for z, position in zip(numbers, atoms.positions * angstrom):
            f.write(f"{z if periodic else ELEMENTS[z - 1]:>4} {vec(position)}\n")
        f.write(f"{block}\n  density\n  {grid_begin}\n")
        f.write("    " + " ".join(str(n) for n in points.shape) + "\n")
        f.write(f"    {vec(grid.origin * angstrom)}\n")
        for row in spans:
            f.write(f"    {vec(row)}\n")
        values = points.ravel(order="F")  # first index fastest
        for start in range(0, values.size, 6):
            f.write("  " + " ".join(repr(v) for v in values[start:start + 6].tolist()) + "\n")
        f.write(f"  END_DATAGRID_3D\n{block_end}\n")


# ---------------------------------------------------------------- command

class _ArgumentParser(argparse.ArgumentParser):
    """Reports a bad argument with its text escaped (an argument may hold anything)."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(2, f"{self.prog}: error: {shown(message, 4 * SHOWN_LIMIT)}\n")


def contour_count(text):
    n = int(text)
    if not 1 <= n <= 100:
        raise argparse.ArgumentTypeError(f"{n}: from 1 to 100 contour lines")
    return n


def main(argv=None):
    parser = _ArgumentParser(prog="rhogrid", description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", action="version", version=f"rhogrid {__version__}")
    commands = parser.add_subparsers(dest="command", required=True)
    c = commands.add_parser("info", help="counts, vectors, voxel volume, min, max and integral")
    c.add_argument("data")
    c = commands.add_parser("slice", help="PNG of one grid plane with the atoms near it")
    c.add_argument("data")
    c.add_argument("--axis", choices=list(AXES), required=True, help="the plane is across this cell axis")
    c.add_argument("--index", type=int, required=True, help="plane number, 0 = through the origin")
    c.add_argument("--out", help="picture file; PNG unless its extension names another format "
                                 "(default: NAME_AXISINDEX.png in the working directory, e.g. si_c8.png)")
    c.add_argument("--atoms", help="atoms file (default: the .in beside the .data, if there)")
    c.add_argument("--label", default=DENSITY_LABEL, help=f"colour bar label (default: {DENSITY_LABEL})")
    c.add_argument("--log", action="store_true",
                   help="colours on a log scale; values of 0 or less take the colour of the smallest positive one")
    c.add_argument("--contours", type=contour_count, default=0, metavar="N",
                   help="N contour lines (1 to 100), evenly spaced between the plane's minimum and maximum")
    c.add_argument("--dpi", type=int, default=100, help="100 gives 600 x 500 pixels")
    c.add_argument("--periodic", action="store_true",
                   help="a crystal's grid: repeat the first point of each direction after the last one, "
                        "so that the picture spans the cell (default: the grid file's points as they are)")
    about = ("structure file in angstrom: the grid file's points as they are (a molecule's ATOMS), "
             "or with --periodic a crystal's cell")
    c = xsf = commands.add_parser("xsf", help=about, description=about[0].upper() + about[1:] + ".")
    c.add_argument("data")
    c.add_argument("--atoms", help="atoms file (default: the .in beside the .data)")
    c.add_argument("--out", required=True)
    c.add_argument("--periodic", action="store_true",
                   help="a CRYSTAL with PRIMVEC: the grid file's points and the repeat of the first point of "
                        "each direction after the last one, spanning the cell (default: the points as they are, "
                        "spanning vectors (M - 1) * step, no cell)")
    c.add_argument("--reconvertible", action="store_true",
                   help="with --periodic: spell the grid block BEGIN_BLOCK_DATAGRID3D / DATAGRID_3D_density, "
                        "which rhogridmapper's standard reading converts again")
    args = parser.parse_args(argv)
    if args.command == "xsf" and args.reconvertible and not args.periodic:
        xsf.error(RECONVERTIBLE_ALONE)
    try:
        # Degenerate grids (zero steps, no values) give infinities and NaNs on the way;
        # what counts is reported in the one line, not as numpy's or matplotlib's warnings.
        with np.errstate(all="ignore"), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            if args.command == "info":
                info(args.data)
            elif args.command == "slice":
                written = slice_png(args.data, args.axis, args.index, args.out, args.atoms, args.dpi,
                                    args.label, args.log, args.contours, args.periodic)
                if args.out is None:
                    print(f"wrote {shown(written)}")
            else:
                write_xsf(args.data, args.out, args.atoms, args.reconvertible, args.periodic)
    except (OSError, ValueError, MemoryError, np.linalg.LinAlgError) as error:
        if isinstance(error, OSError) and error.filename:
            text = f"{error.strerror}: {shown(error.filename)}"
        elif isinstance(error, (MemoryError, np.linalg.LinAlgError)) and not isinstance(error, GridTooLargeError):
            text = f"{shown(args.data)}: {type(error).__name__}: {error}"
        else:
            text = str(error)
        print(f"rhogrid: error: {shown(' '.join(text.split()), 4 * SHOWN_LIMIT)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
