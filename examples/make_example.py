#!/usr/bin/env python3
"""Writes the example data set: cubic silicon (a = 5.43 angstrom, 8 atoms) with a smooth
periodic valence-like density on a 17 x 17 x 17 general grid (16 intervals a direction,
the last point of each direction repeating the first), 6 values a line."""
import math

A = 5.43
N = 17
BASIS = [(0, 0, 0), (0, .5, .5), (.5, 0, .5), (.5, .5, 0),
         (.25, .25, .25), (.25, .75, .75), (.75, .25, .75), (.75, .75, .25)]


def density(f):
    """Sum of periodic Gaussians on the atoms over a constant background."""
    total = 0.0
    for b in BASIS:
        for shift in ((dx, dy, dz) for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)):
            d2 = sum(((f[c] - b[c] - shift[c]) * A) ** 2 for c in range(3))
            total += 0.4275 * math.exp(-d2 / 0.35)
    return total + 0.005


lines = ["# cubic silicon, diamond structure, smooth model density",
         "CRYSTAL", "PRIMVEC",
         f"  {A:.5f} 0.00000 0.00000", f"  0.00000 {A:.5f} 0.00000", f"  0.00000 0.00000 {A:.5f}",
         "PRIMCOORD", "  8 1"]
for b in BASIS:
    lines.append("14  " + "  ".join(f"{c * A:.6f}" for c in b))
lines += ["BEGIN_BLOCK_DATAGRID3D", "  silicon_density", "  DATAGRID_3D_DENSITY",
          f"    {N} {N} {N}", "    0.0 0.0 0.0",
          f"    {A:.5f} 0.0 0.0", f"    0.0 {A:.5f} 0.0", f"    0.0 0.0 {A:.5f}"]
values = []
for k in range(N):
    for j in range(N):
        for i in range(N):
            values.append(density((i / (N - 1), j / (N - 1), k / (N - 1))))
for s in range(0, len(values), 6):
    lines.append("  " + "  ".join(f"{v:.6E}" for v in values[s:s + 6]))
lines += ["  END_DATAGRID_3D", "END_BLOCK_DATAGRID3D"]
with open("si.xsf", "w", newline="\n") as out:
    out.write("\n".join(lines) + "\n")
with open("rhogridmapper.in", "w", newline="\n") as out:
    out.write("\n   1\nsi\n")
