#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/seeds/<target>/.

Run from the repository root. The inputs that once went wrong are here by name; the
structure files cut from examples/si.xsf keep the grid small so that a run is fast.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "fuzz", "seeds")


def put(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


# --- number texts ---------------------------------------------------------------
numbers = {
    "nul_inside": b"4.32\x002E-01",
    "nul_first": b"\x00garbage",
    "powering_1e308": b"1E308",
    "largest": b"1.7976931348623157e308",
    "beyond_53_bits": b"9007199254740995",
    "room_of_64_bits": b"18446744073709551615.5E-400",
    "bare_sign_exponent": b"1.5-3",
    "saturated_exponent": b"1E4294967297",
    "nan_minus": b"-NaN",
    "infinity": b"inf",
    "blanks_d_exponent": b" \t-0.5d+2",
    "tie_f_digits": b"12.000005",
    "below_tie": b"2.675",
    "small": b"0.0006",
    "integer_wraps": b"-4294967297",
    # Grid lines for the scanners: cube E13.5, CHGCAR E17.11 with a bare point, CR LF,
    # D exponents and three-digit exponents.
    "cube_line": b"  1.23456E-03 -4.56789E-02  7.00000E+00\r\n -1.00000E-10\n",
    "chgcar_line": b" 0.12345678901E+01 -.8E-03 -0.98765432109E-02\n 0.5D+2\t1.5d-123 1.5E+300\n",
}
for name, text in numbers.items():
    put("number_text", name, text)

# --- list-directed record streams: settings byte, three plan bytes, the file -------
# settings byte: tab width index (bits 0-2) of {8, 0, 1, 3, 7, 64, 1000, 100000},
# workers index (bits 3-4) of {1, 2, 3, 8}; plan byte % 6: 0 integer, 1 double,
# 2 character, 3 three integers, 4 double[4096], 5 a mix.
lists = {
    "nul_in_numbers": b"\x00\x01\x01\x01" + b"1.0 2.5\n\n 3\n4.32\x002E-01\n\x00garbage\n",
    "slash_and_nulls_in_grid": b"\x08\x04\x04\x04" + b"1.0 2.0,,3.0 3* 4.0/\n 5 6\n1,2/\n",
    "many_tabs_wide_tab": b"\x06\x04\x02\x00" + b"\t" * 200 + b"1.5\n" + b"\t" * 40 + b"x\n",
    "huge_repeat_counts": b"\x00\x04\x04\x04" + b"1101*0.5 1101*0.5\n2147483647*1\n",
    "quoted_characters": b"\x00\x02\x05\x03" + b"'it''s' 'a\nb'\n PRIMCOORD  1\n1 2 3\n",
    "plain_values_workers": b"\x18\x04\x04\x04"
    + "".join(f" {i % 97}.5" + ("\n" if i % 8 == 7 else "") for i in range(4500)).encode() + b"\n",
    "crlf_records": b"\x10\x05\x03\x01" + b"7 2.5 ab 1 2 3\r\n4 5 6\r\n-1E5\r\n",
}
for name, data in lists.items():
    put("list_directed", name, data)

# --- whole runs: the choice of the run, then the structure file ----------------------
# First byte (fuzz/whole_run_input.h): bit 0 the extended reading, bits 1-2 both set an
# element file (then a length byte and its text), bits 3-5 the tab width index of
# {8, 0, 1, 2, 7, 64, 100000, 2147483647}, bits 6-7 the windows: 4096 bytes each, 1 byte
# each, 7/5/3 or 100/64/1000 bytes (input, formatted output, unformatted output).
TAB_WIDTHS = [8, 0, 1, 2, 7, 64, 100000, 2147483647]


WINDOWS = ["4096", "1", "7/5/3", "100/64/1000"]


def run_choice(extended=False, tab_width=8, elements=None, windows="4096"):
    choose = ((1 if extended else 0) | (6 if elements is not None else 0) | TAB_WIDTHS.index(tab_width) << 3
              | WINDOWS.index(windows) << 6)
    prefix = bytes([choose])
    if elements is not None:
        assert len(elements) < 256
        prefix += bytes([len(elements)]) + elements
    return prefix


# --- structure files for a whole run -------------------------------------------------
with open(os.path.join(ROOT, "examples", "si.xsf")) as f:
    si = f.read()
head = si[: si.index("    17 17 17")]
cell = "    0.0 0.0 0.0\n    5.43000 0.0 0.0\n    0.0 5.43000 0.0\n    0.0 0.0 5.43000\n"


def structure(counts, values, tail="  END_DATAGRID_3D\nEND_BLOCK_DATAGRID_3D\n"):
    text = head + f"    {counts}\n" + cell
    return text.encode() + values + tail.encode()


grid = " ".join(f"{0.1 * (i % 7) + 0.05:.6E}" for i in range(27))
whole = {
    "si_3x3x3": structure("3 3 3", grid.encode() + b"\n"),
    "nul_in_grid_numbers": structure("2 2 2", b"1.0 4.32\x002E-01 1.0 1.0\n\x00garbage 1.0 1.0 1.0\n"),
    "slash_and_nulls_in_grid": structure("2 2 2", b"1.0,,2.0 3* 1.0\n/\n 1.0 1.0\n"),
    "many_tabs_in_grid": structure("2 2 2", b"\t" * 2000 + b"1.0 1.0 1.0 1.0\n\t1.0\t1.0\t1.0\t1.0\n"),
    "huge_repeat_count": structure("1101 1101 1101", b"1101*0.5\n1101*0.5\n"),
    "counts_too_large_to_frame": structure("2147483647 2147483647 2", b"1.0 2.0\n"),
    "negative_counts": structure("-3 2 2", b"1.0 2.0\n"),
    "no_grid": head.encode(),
}

# A molecule of the extended reading: an ATOMS block, atoms by number and by symbol,
# then a grid in a block.
def molecule(atoms, grid_values=grid):
    return (b" ATOMS\n" + atoms + b"BEGIN_BLOCK_DATAGRID_3D\n density\n BEGIN_DATAGRID_3D_density\n    3 3 3\n"
            + cell.encode() + grid_values.encode() + b"\n  END_DATAGRID_3D\nEND_BLOCK_DATAGRID_3D\n")


elements = b"# a small table\n6, Cx, 0.90\n1 h 0.3\r\n\n0 X 0\n27,co,1.2\n"
si_crlf_tabs = structure("3 3 3", grid.encode() + b"\n").replace(b"\n", b"\r\n").replace(b"    ", b"\t")
extended = {
    "atoms_molecule": molecule(b"  8      0.000000    0.000000    0.481577\n  C     0.000000    0.000000   -0.642103\n"
                               b"co,1.5,2,3\n"),
    "atoms_molecule_elements": molecule(b" 6 0.0 0.0 0.0\n X 1.0 1.0 1.0\n 1 0.5 0.5 0.5\n"),
    # A TAB and a CR in one record at width 0: the record assembly once spun on it.
    "tab_cr_records_width_0": molecule(b" 6\t0.0 0.0 0.0\r\n\tC\t1.0\t1.0\t1.0\r\n").replace(b"\n", b"\r\n"),
    # A NUL inside a number of an ATOMS record: "Illegal character in numeric input".
    "nul_in_atoms_record": molecule(b" 6 0.0 0.0 4.32\x002E-01\n"),
    # An ATOMS block with a long line of TABs: only the kept values may cost memory.
    "long_tab_line_in_atoms": molecule(b" 6 0.0 0.0 0.0\n" + b"\t" * 20000 + b"1 1.0 1.0 1.0\n"),
}
# Every structure file in both readings, the extended one at another tab width each
# time and one in three with the element file, so that the corpus starts about half
# and half.
runs = {}
for i, (name, data) in enumerate(whole.items()):
    runs[name] = run_choice() + data
    runs[name + "_extended"] = run_choice(extended=True, tab_width=TAB_WIDTHS[1 + i % 6],
                                          elements=elements if i % 3 == 0 else None) + data
runs.update({
    "tab_cr_records_width_0": run_choice(extended=True, tab_width=0) + extended["tab_cr_records_width_0"],
    "tab_cr_records_width_0_standard": run_choice(tab_width=0) + si_crlf_tabs,
    "nul_in_atoms_record": run_choice(extended=True) + extended["nul_in_atoms_record"],
    "long_tab_line_in_atoms": run_choice(extended=True) + extended["long_tab_line_in_atoms"],
    "long_tab_line_in_atoms_width_1": run_choice(extended=True, tab_width=1) + extended["long_tab_line_in_atoms"],
    "atoms_molecule": run_choice(extended=True) + extended["atoms_molecule"],
    "atoms_molecule_elements": run_choice(extended=True, elements=elements) + extended["atoms_molecule_elements"],
    "si_3x3x3_elements_width_7": run_choice(tab_width=7, elements=elements) + whole["si_3x3x3"],
    "si_3x3x3_extended_widest_tab": run_choice(extended=True, tab_width=2147483647) + whole["si_3x3x3"],
})

# Files of the default dialect that the standard reading converts: the two readings
# are compared on them and on what the fuzzer makes of them (small grids, a few atoms,
# the grid with or without a block around it).
def default_dialect(atoms, counts, values, grid_head="BEGIN_BLOCK_DATAGRID3D\n  density\n  DATAGRID_3D_DENSITY\n",
                    grid_tail="  END_DATAGRID_3D\nEND_BLOCK_DATAGRID_3D\n", atom_count=None):
    lines = "".join(f"{z} {x} {y} {w}\n" for z, x, y, w in atoms)
    count = len(atoms) if atom_count is None else atom_count
    return (f"# a small test cell\nCRYSTAL\nPRIMVEC\n 4.0 0 0\n 0 4.0 0\n 0 0 4.0\nPRIMCOORD\n {count} 1\n{lines}"
            f"{grid_head}  {counts}\n{cell}{values}\n{grid_tail}").encode()


two_atoms = [(14, 0.0, 0.0, 0.0), (8, 1.0, 1.5, 2.0)]
values_2x2x2 = " ".join(f"{0.25 * i:.4f}" for i in range(8))
values_4x3x2 = "\n".join(" ".join(f"{(i * 7 + j) % 11 * 0.125:.6E}" for j in range(6)) for i in range(4))
standard_converts = {
    "default_dialect_2x2x2": default_dialect(two_atoms, "2 2 2", values_2x2x2),
    "default_dialect_4x3x2": default_dialect(two_atoms + [(1, 3.0, 3.0, 3.0)], "4 3 2", values_4x3x2),
    "default_dialect_no_block": default_dialect([(6, 0.5, 0.5, 0.5)], "2 3 2", "12*0.5d0",
                                                grid_head="DATAGRID_3D_X\n", grid_tail="END_DATAGRID_3D\n"),
    "default_dialect_repeats_and_nulls": default_dialect(two_atoms, "3 2 2", "4*1.0 2.5,,3.5 2* 1E-2 5 6\n 7 8"),
    # A count of no atoms, too wide for its console field.
    "default_dialect_count_of_no_atoms": default_dialect([], "2 2 2", values_2x2x2, atom_count=-5000),
}
for i, (name, data) in enumerate(standard_converts.items()):
    runs[name] = run_choice(windows=WINDOWS[i % 4]) + data
runs["default_dialect_crlf_tabs_width_0"] = (run_choice(tab_width=0, windows="7/5/3")
                                             + standard_converts["default_dialect_2x2x2"].replace(b"\n", b"\r\n").replace(b" ", b"\t"))
runs["default_dialect_elements_width_7"] = (run_choice(tab_width=7, elements=elements, windows="1")
                                            + standard_converts["default_dialect_4x3x2"])

for name, data in runs.items():
    put("whole_run", name, data)

# Small files of the shared corpus whose licences allow them to be passed on (see
# fuzz/seeds/ORIGINS.md); only when that corpus is at hand.
corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")
for source, name in [("xsfdoc_zns_example.xsf", "corpus_zns_example"),
                     ("qmcpack_diamond_spindens.xsf", "corpus_diamond_spindens"),
                     ("qmcpack_vo2_dens.xsf", "corpus_vo2_dens"),
                     ("pmgcore_forces_nogrid.xsf", "corpus_forces_nogrid")]:
    path = os.path.join(corpus, source)
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        put("whole_run", name, run_choice() + data)
        put("whole_run", name + "_extended", run_choice(extended=True) + data)
