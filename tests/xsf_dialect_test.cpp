// Structure files from other programs: the extended reading (RHOGRIDMAPPER_XSF) and the
// user's element table (RHOGRIDMAPPER_ELEMENTS), each compared with the standard reading
// of the same data written the standard way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::run_conversion;
using test_support::temp_dir;
using test_support::write_file;

const std::string extended = "RHOGRIDMAPPER_XSF=extended";

// What one run leaves: exit status, console, report, and both output files.
struct outcome {
  int status;
  std::string out, err, atoms, grid;
  bool operator==(const outcome&) const = default;
};
void PrintTo(const outcome& o, std::ostream* os) {
  *os << "status " << o.status << "\n" << o.out << o.err << o.atoms << "grid file of " << o.grid.size() << " bytes";
}

outcome convert(const std::string& xsf, const std::vector<std::string>& environment = {}) {
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\nd\n");
  write_file(dir.file("d.xsf"), xsf);
  auto r = run_conversion(dir.path().string(), environment);
  return {r.exit_code, r.out, r.err, read_file(dir.file("d.in")), read_file(dir.file("d.data"))};
}

// A crystal of two atoms on a 3 x 3 x 4 grid whose values all differ, so that a
// grid read from the wrong place or a lost atom shows in the bytes.
const std::string cell = "CRYSTAL\nPRIMVEC\n 4.0 0 0\n 0 4.5 0\n 0 0 5.0\n";
const std::string primcoord = "PRIMCOORD\n 2 1\n";
const std::string two_atoms = "14  0.5 1.0 1.5\n 8 -1.0 2.0 3.25 0.1 0.2 0.3\n";
std::string grid_body() {
  std::string text = " 3 3 4\n 0.1 0.2 0.3\n 4.0 0.0 0.0\n 0.0 4.5 0.0\n 0.0 0.0 5.0\n";
  for (int v = 1; v <= 36; ++v) text += " " + std::to_string(v) + ".25" + (v % 5 == 0 ? "\n" : "");
  return text + "\n END_DATAGRID_3D\n";
}
const std::string standard_header = "BEGIN_BLOCK_DATAGRID3D\n comment\n DATAGRID_3D_DENSITY\n";
const std::string reference = cell + primcoord + two_atoms + standard_header + grid_body() + "END_BLOCK_DATAGRID3D\n";

}  // namespace

TEST(XsfDialect, UnknownReadingEndsTheRunBeforeTheControlFile) {
  for (const std::string value : {"bold", "EXTENDED", "extended,"}) {
    temp_dir dir;
    auto r = run_conversion(dir.path().string(), {"RHOGRIDMAPPER_XSF=" + value});
    EXPECT_EQ(r.exit_code, 255) << value;
    EXPECT_EQ(r.out, "") << value;
    EXPECT_EQ(r.err, test_support::report(test_support::runtime_banner,
                                          "RHOGRIDMAPPER_XSF=\"" + value +
                                              "\" is not a reading of structure files; accepted: \"extended\", "
                                              "or unset or empty for the standard reading"))
        << value;
    EXPECT_FALSE(std::filesystem::exists(dir.file("rhogridmapper.in"))) << value;
  }
}

// Each file read the extended way gives exactly the bytes of the reference file (atomic
// numbers, PRIMCOORD, the header the standard scan passes over) read the standard way.
TEST(XsfDialect, ExtendedSpellingsGiveTheBytesOfTheStandardFile) {
  const outcome expected = convert(reference);
  ASSERT_EQ(expected.status, 0) << expected.err;
  struct row {
    std::string what, xsf;
  } rows[] = {
      {"the standard file itself", reference},
      {"an empty value is the standard reading", reference},
      {"symbols", cell + primcoord + "Si  0.5 1.0 1.5\n O -1.0 2.0 3.25 0.1 0.2 0.3\n" + standard_header + grid_body()},
      {"symbols in any case", cell + primcoord + "sI  0.5 1.0 1.5\n o -1.0 2.0 3.25\n" + standard_header + grid_body()},
      {"symbol and number mixed, comma", cell + primcoord + "14,0.5,1.0,1.5\no -1.0 2.0 3.25\n" + standard_header + grid_body()},
      {"block header with its name",
       cell + primcoord + two_atoms + "BEGIN_BLOCK_DATAGRID_3D\n density\n BEGIN_DATAGRID_3D_density\n" + grid_body() +
           "END_BLOCK_DATAGRID_3D\n"},
      {"block name that holds the keyword",
       cell + primcoord + two_atoms + "BEGIN_BLOCK_DATAGRID_3D\nDATAGRID_3D_name\n\n DATAGRID_3D_UNKNOWN\n" + grid_body()},
      {"a 2D block first",
       cell + primcoord + two_atoms + "BEGIN_BLOCK_DATAGRID_2D\n plane\n BEGIN_DATAGRID_2D_p\n 2 2\n 0 0 0\n 1 0 0\n"
       " 0 1 0\n 1 2 3 4\n END_DATAGRID_2D\nEND_BLOCK_DATAGRID_2D\nBEGIN_BLOCK_DATAGRID_3D\n n\nBEGIN_DATAGRID_3D_n\n" +
           grid_body()},
      {"the first of two grids",
       cell + primcoord + two_atoms + "BEGIN_BLOCK_DATAGRID_3D\n n\nBEGIN_DATAGRID_3D_a\n" + grid_body() +
           "BEGIN_DATAGRID_3D_b\n 2 2 2\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n 9 9 9 9 9 9 9 9\n"},
      {"atoms in a cell (PRIMVEC): periodic", cell + "ATOMS\n14  0.5 1.0 1.5\n 8 -1.0 2.0 3.25\n" + standard_header + grid_body()},
      {"PRIMCOORD before ATOMS", "#\n" + primcoord + two_atoms + "ATOMS\n" + standard_header + grid_body()},
      {"the grid's end after blank records", cell + primcoord + two_atoms + standard_header + grid_body() + "\n  \n"},
      {"the file ends after the values", cell + primcoord + two_atoms + standard_header +
                                              grid_body().substr(0, grid_body().find(" END_DATAGRID_3D"))},
      {"the block's end after the values", cell + primcoord + two_atoms + standard_header +
                                               grid_body().substr(0, grid_body().find(" END_DATAGRID_3D")) +
                                               "\nEND_BLOCK_DATAGRID3D\n"},
  };
  for (const row& r : rows) {
    const std::string setting = r.what.starts_with("an empty") ? "RHOGRIDMAPPER_XSF=" : extended;
    EXPECT_EQ(convert(r.xsf, {setting}), expected) << r.what;
  }
}

// A count of 0 or less reads no atom, and both readings print the count as the file gives
// it: only markers left out change the count of the extended reading.
TEST(XsfDialect, CountOfNoAtomsPrintedAsTheFileGivesIt) {
  struct row {
    std::string count, line;
  } rows[] = {
      {"0", " nb of atoms :   0\r\n"},
      {"-1", " nb of atoms :  -1\r\n"},
      {"-999", " nb of atoms :-999\r\n"},
      {"-1000", " nb of atoms :****\r\n"},
      {"-2147483648", " nb of atoms :****\r\n"},
  };
  for (const row& r : rows) {
    const std::string xsf = cell + "PRIMCOORD\n " + r.count + " 1\n" + standard_header + grid_body();
    const outcome standard = convert(xsf);
    ASSERT_EQ(standard.status, 0) << r.count << standard.err;
    EXPECT_NE(standard.out.find(r.line), std::string::npos) << r.count << standard.out;
    EXPECT_EQ(standard.atoms, "d\r\n   1.00000000000000\r\n !EOB\r\n") << r.count;
    EXPECT_EQ(convert(xsf, {extended}), standard) << r.count;
  }
}

// The record after the atoms, looked at for one atom more, is scanned for the grid as in
// the standard reading: a quoted first value may hold blanks before the keyword.
TEST(XsfDialect, RecordAfterTheAtomsScannedAsInTheStandardReading) {
  const std::string rows[] = {
      "'the DATAGRID_3D'\n",
      "\n  \n\"the DATAGRID_3D\" 1 2 3\n",
      "2*'the DATAGRID_3D'\n",
      "'the\nDATAGRID_3D'\n",
  };
  for (const std::string& after_atoms : rows) {
    for (const std::string& atoms : {primcoord + two_atoms, std::string("PRIMCOORD\n 0 1\n")}) {
      const std::string xsf = cell + atoms + after_atoms + grid_body();
      const outcome standard = convert(xsf);
      ASSERT_EQ(standard.status, 0) << xsf << standard.err;
      EXPECT_EQ(convert(xsf, {extended}), standard) << xsf;
    }
  }
}

// The payloads of the grid file's records.
std::vector<std::string> grid_records(const std::string& grid) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 4 <= grid.size();) {
    std::uint32_t length = 0;
    std::memcpy(&length, grid.data() + at, 4);
    records.push_back(grid.substr(at + 4, length));
    at += 8 + length;
  }
  return records;
}

// A molecule's grid (ATOMS, no PRIMVEC) is a box: every plane kept, the steps those of
// the periodic reading, record 6 holding every value of the structure file.
TEST(XsfDialect, MoleculeBoxKeepsEveryPlane) {
  const std::string molecules[] = {
      "ATOMS\n14  0.5 1.0 1.5\n 8 -1.0 2.0 3.25 0.1 0.2 0.3\n" + standard_header + grid_body(),
      "# CO\n ATOMS\nsi  0.5 1.0 1.5\n\n  O\t-1.0, 2.0, 3.25\nBEGIN_BLOCK_DATAGRID3D\n3D_ORBITAL_#007\n"
      "DATAGRID_3D_G98CUBE\n" + grid_body(),
      "ATOMS\n14 0.5 1.0 1.5\n8 -1.0 2.0 3.25\nDATAGRID_3D_X\n" + grid_body(),
  };
  const outcome periodic = convert(reference);
  const outcome box = convert(molecules[0], {extended});
  ASSERT_EQ(box.status, 0) << box.err;
  for (const std::string& xsf : molecules) EXPECT_EQ(convert(xsf, {extended}), box) << xsf;
  EXPECT_EQ(box.atoms, periodic.atoms);
  EXPECT_NE(box.out.find("\n A molecule's box, not periodic: every plane of the grid kept\r\n Cell Volume :   607.35080\r\n"),
            std::string::npos) << box.out;
  EXPECT_NE(box.out.find(" Nb mesh :    3   3   4\r\n"), std::string::npos) << box.out;

  const std::vector<std::string> records = grid_records(box.grid), periodic_records = grid_records(periodic.grid);
  ASSERT_EQ(records.size(), 6u);
  std::int32_t mesh[3];
  std::memcpy(mesh, records[0].data(), sizeof mesh);
  EXPECT_EQ(std::vector<std::int32_t>(mesh, mesh + 3), (std::vector<std::int32_t>{3, 3, 4}));
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(records[r], periodic_records[r]) << "record " << r + 1;
  // Record 6: i slowest, k fastest; the file holds v(i, j, k) = (1 + i + 3 j + 9 k) + 0.25.
  std::vector<double> expected;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 4; ++k) expected.push_back(1 + i + 3 * j + 9 * k + 0.25);
    }
  }
  ASSERT_EQ(records[5].size(), expected.size() * 8);
  std::vector<double> values(expected.size());
  std::memcpy(values.data(), records[5].data(), records[5].size());
  EXPECT_EQ(values, expected);
  // Every value kept is summed: 675 times the voxel, a twelfth of the cell volume.
  EXPECT_NE(box.out.find(" Sum rho     : 34163.48228\r\n"), std::string::npos) << box.out;
}

// An inconsistent file is refused in the extended reading: more grid values than the
// counts give, or more atom records than the count.
TEST(XsfDialect, InconsistentFilesRefused) {
  const std::string values = grid_body().substr(0, grid_body().find(" END_DATAGRID_3D"));
  const std::string atoms_before_grid = cell + primcoord + two_atoms + standard_header;
  const std::string more_values = "More grid values than the counts 3 x 3 x 4 give";
  const std::string more_atoms = "More atom records than the atom count (2)";
  struct row {
    std::string what, xsf, message;
  } rows[] = {
      {"a value more on the last record", atoms_before_grid + values.substr(0, values.size() - 1) + " 37.25\n", more_values},
      {"a record of values more", atoms_before_grid + values + " 37.25 38.25\n END_DATAGRID_3D\n", more_values},
      {"values after blank records", atoms_before_grid + values + "\n\n 37.25\n", more_values},
      {"another grid without the end", atoms_before_grid + values + "BEGIN_DATAGRID_3D_b\n", more_values},
      {"an atom more", cell + primcoord + two_atoms + "8 0 0 1\n" + standard_header + values, more_atoms},
      {"an atom more after a blank record", cell + primcoord + two_atoms + "\n O 0 0 1\n" + standard_header + values,
       more_atoms},
      {"atoms after a count of 0", cell + "PRIMCOORD\n 0 1\n" + two_atoms + standard_header + values,
       "More atom records than the atom count (0)"},
  };
  for (const row& r : rows) {
    const outcome o = convert(r.xsf, {extended});
    EXPECT_EQ(o.status, 255) << r.what;
    EXPECT_EQ(o.err, test_support::report(test_support::runtime_banner, r.message, "READ(UNIT=10")) << r.what;
    EXPECT_EQ(o.grid, "") << r.what;
    // The standard reading takes the values and atoms it counts and passes over the rest.
    EXPECT_EQ(convert(r.xsf).status, 0) << r.what;
  }
}

// Atoms of elements in no table get their own symbols and default radii; markers
// (atomic number 0 or less) are left out and the count is that of the atoms kept.
TEST(XsfDialect, EveryElementLabelledTruthfully) {
  const std::string xsf = cell + "PRIMCOORD\n 4 1\nAu 0 0 0\n-1 0 0 0.25\n 30 0 0 1\nH 0 0 2\n" + standard_header + grid_body();
  const outcome o = convert(xsf, {extended});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.atoms,
            "d\r\n   1.00000000000000\r\n"
            "!ATOM   NAME='Au1'  R=      0.00000     0.00000     0.00000   RMIN=1.20  MOL=1   !END\r\n"
            "!ATOM   NAME='Zn2'  R=      0.00000     0.00000     1.88973   RMIN=1.20  MOL=1   !END\r\n"
            "!ATOM   NAME='H_3'  R=      0.00000     0.00000     3.77945   RMIN=0.45  MOL=1   !END\r\n"
            " !EOB\r\n");
  const std::string console =
      "open  d.xsf" + std::string(251, ' ') + "\r\n"
      " Atom 2 left out: atomic number -1 is no element (a marker)\r\n"
      " nb of atoms :   3\r\n"
      " Write TopoSieve like atoms' input file\r\n"
      "          d.in\r\n"
      " Au: no minimum radius for atomic number 79, RMIN=1.20 taken; to set one, add \"79 Au 1.20\" to the element "
      "file (RHOGRIDMAPPER_ELEMENTS)\r\n"
      " 1   Au1 :     0.00000     0.00000     0.00000\r\n"
      " Zn: no minimum radius for atomic number 30, RMIN=1.20 taken; to set one, add \"30 Zn 1.20\" to the element "
      "file (RHOGRIDMAPPER_ELEMENTS)\r\n"
      " 2   Zn2 :     0.00000     0.00000     1.88973\r\n"
      " 3   H_3 :     0.00000     0.00000     3.77945\r\n";
  EXPECT_NE(o.out.find(console), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("is unknown"), std::string::npos) << o.out;

  // An element file row names the element, and a row for 0 keeps such atoms.
  temp_dir dir;
  write_file(dir.file("my.elements"), "79 Au 1.5\n0 X 0.1\n");
  const std::string with_dummy = cell + "PRIMCOORD\n 2 1\n79 0 0 0\n0 0 0 1\n" + standard_header + grid_body();
  const outcome named = convert(with_dummy, {extended, "RHOGRIDMAPPER_ELEMENTS=" + dir.file("my.elements")});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.atoms.find("NAME='Au1'  R=      0.00000     0.00000     0.00000   RMIN=1.50"), std::string::npos);
  EXPECT_NE(named.atoms.find("NAME='X_2'"), std::string::npos) << named.atoms;
  EXPECT_EQ(named.out.find("no minimum radius"), std::string::npos) << named.out;
  // The standard reading is unchanged: carbon, the two warning lines, the marker kept.
  const outcome standard = convert(cell + "PRIMCOORD\n 2 1\n79 0 0 0\n-1 0 0 1\n" + standard_header + grid_body());
  EXPECT_NE(standard.atoms.find("NAME='C_1'"), std::string::npos);
  EXPECT_NE(standard.atoms.find("NAME='C_2'"), std::string::npos);
  EXPECT_NE(standard.out.find(" nb of atoms :   2\r\n"), std::string::npos);
}

// What the extended reading does not take fails with the report of the standard reading;
// the extended reading has read every atom before it prints the count.
TEST(XsfDialect, WhatIsNeitherFailsAsByDefault) {
  const std::string rows[] = {
      cell + primcoord + "Xx 0.5 1.0 1.5\n" + two_atoms + standard_header + grid_body(),
      cell + primcoord + "Gaa 0.5 1.0 1.5\n" + two_atoms + standard_header + grid_body(),
      cell + primcoord + "'Si' 0.5 1.0 1.5\n" + two_atoms + standard_header + grid_body(),
      cell + primcoord + "1.5 0.5 1.0 1.5\n" + two_atoms + standard_header + grid_body(),
      cell + primcoord + "Xx\n",  // fails at the word, before the end of the file
      cell + primcoord + "Si 0.5 x 1.5\n" + two_atoms,
      cell + primcoord + two_atoms,
      "no atoms block at all\n",
  };
  for (const std::string& xsf : rows) {
    const outcome standard = convert(xsf);
    EXPECT_EQ(standard.status, 255) << xsf;
    const outcome read_extended = convert(xsf, {extended});
    EXPECT_EQ(read_extended.status, standard.status) << xsf;
    EXPECT_EQ(read_extended.err, standard.err) << xsf;
  }
  // And symbols stay an error in the standard reading.
  const outcome symbols = convert(cell + primcoord + "Si 0.5 1.0 1.5\n" + two_atoms + standard_header + grid_body());
  EXPECT_EQ(symbols.err, "? RECORDIO Runtime Error:\n? Illegal character in numeric input\n? READ(UNIT=10,...\n");
}

TEST(XsfDialect, MoleculeFailures) {
  const std::string illegal = "? RECORDIO Runtime Error:\n? Illegal character in numeric input\n? READ(UNIT=10,...\n";
  const std::string eof = "? RECORDIO Runtime Error:\n? Attempt to read past end of file\n? READ(UNIT=10,...\n";
  struct row {
    std::string what, xsf, err;
    std::string console;  // must appear
  } rows[] = {
      {"an atom without three numbers", "ATOMS\n6 0 0 0\n8 0.0 1.0\nDATAGRID_3D\n", illegal, ""},
      {"a position that is no number", "ATOMS\n6 0 0 0\nO 0.0 x 1.0\n", illegal, ""},
      {"a NUL byte inside a position", std::string("ATOMS\n6 0.0 0.0 4.32\0" "2E-01\nDATAGRID_3D\n", 39), illegal, ""},
      {"the file ends in the block", "ATOMS\n6 0 0 0\n", eof, ""},
      {"no grid after the atoms", "ATOMS\n6 0 0 0\nEND\n", eof, " nb of atoms :   1\r\n"},
      {"no atoms", "ATOMS\nDATAGRID_3D\n", eof, " nb of atoms :   0\r\n"},
  };
  for (const row& r : rows) {
    const outcome o = convert(r.xsf, {extended});
    EXPECT_EQ(o.status, 255) << r.what;
    EXPECT_EQ(o.err, r.err) << r.what;
    EXPECT_NE(o.out.find(r.console), std::string::npos) << r.what << o.out;
  }
}

// An element file adds cobalt and gives silicon another radius, in either reading; an
// element in neither table still warns and falls back to carbon.
TEST(XsfDialect, ElementFileAddsAndReplacesRows) {
  temp_dir dir;
  const std::string elements = dir.file("my.elements");
  write_file(elements, "# Co, V and Zn\n27, Co, 1.20\n23 V 1.1\n30 Zn 0.75\n14 Si 1.5\n");
  const std::string with_numbers = cell + " PRIMCOORD\n 3 1\n27 0 0 0\n14 0 0 1\n26 0 0 2\n" + standard_header + grid_body();
  const std::string with_symbols = cell + " PRIMCOORD\n 3 1\nCo 0 0 0\nSi 0 0 1\nFe 0 0 2\n" + standard_header + grid_body();
  const std::string atom_lines = "!ATOM   NAME='Co1'  R=      0.00000     0.00000     0.00000   RMIN=1.20  MOL=1   !END\r\n"
                                 "!ATOM   NAME='Si2'  R=      0.00000     0.00000     1.88973   RMIN=1.50  MOL=1   !END\r\n"
                                 "!ATOM   NAME='C_3'  R=      0.00000     0.00000     3.77945   RMIN=0.50  MOL=1   !END\r\n";
  const std::string console = " 1   Co1 :     0.00000     0.00000     0.00000\r\n"
                              " 2   Si2 :     0.00000     0.00000     1.88973\r\n"
                              " Atom with  26electrons is unknown. Modify subroutineroutine\r\n"
                              " Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!\r\n"
                              " 3   C_3 :     0.00000     0.00000     3.77945\r\n";
  const outcome standard = convert(with_numbers, {"RHOGRIDMAPPER_ELEMENTS=" + elements});
  ASSERT_EQ(standard.status, 0) << standard.err;
  EXPECT_EQ(standard.atoms, "d\r\n   1.00000000000000\r\n" + atom_lines + " !EOB\r\n");
  EXPECT_NE(standard.out.find(console), std::string::npos) << standard.out;
  // The extended reading names iron as it is.
  const outcome read_extended = convert(with_symbols, {"RHOGRIDMAPPER_ELEMENTS=" + elements, extended});
  std::string atoms = standard.atoms;
  atoms.replace(atoms.find("'C_3'"), 5, "'Fe3'");
  atoms.replace(atoms.find("RMIN=0.50"), 9, "RMIN=1.20");
  EXPECT_EQ(read_extended.atoms, atoms);
  EXPECT_NE(read_extended.out.find(" 3   Fe3 :"), std::string::npos) << read_extended.out;
  // Unset or empty: the built-in table.
  const outcome builtin = convert(with_numbers);
  EXPECT_NE(builtin.atoms.find("NAME='C_1'"), std::string::npos);
  EXPECT_NE(builtin.atoms.find("NAME='Si2'  R=      0.00000     0.00000     1.88973   RMIN=1.20"), std::string::npos);
  EXPECT_EQ(convert(with_numbers, {"RHOGRIDMAPPER_ELEMENTS="}), builtin);
}

TEST(XsfDialect, ElementFileThatCannotServeEndsTheRunFirst) {
  temp_dir files;
  write_file(files.file("bad.elements"), "27 Co 1.2\n\n# next\n30 Zn\n");
  write_file(files.file("big.elements"), std::string((1 << 20) + 1, '#'));
  struct row {
    std::string path, message;
  } rows[] = {
      {files.file("bad.elements"),
       "Element file \"" + files.file("bad.elements") + "\", line 4: expected: atomic number, symbol, minimum radius"},
      {files.file("missing"),
       "Element file \"" + files.file("missing") + "\" cannot be read: The system cannot find the path specified."},
      {files.path().string(), "Element file \"" + files.path().string() + "\" cannot be read: Access Denied."},
      {files.file("big.elements"),
       "Element file \"" + files.file("big.elements") + "\" cannot be read: it is no regular file of at most 1 MiB"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    auto result = run_conversion(dir.path().string(), {"RHOGRIDMAPPER_ELEMENTS=" + r.path});
    EXPECT_EQ(result.exit_code, 255) << r.path;
    EXPECT_EQ(result.out, "") << r.path;
    EXPECT_EQ(result.err, test_support::report(test_support::runtime_banner, r.message)) << r.path;
    EXPECT_FALSE(std::filesystem::exists(dir.file("rhogridmapper.in"))) << r.path;
    EXPECT_FALSE(std::filesystem::exists(files.file("missing"))) << r.path;
  }
}

namespace {

// A periodic grid of N points a direction over a cell (angstrom), the values
// v(i, j, k) = 1 + i + N1 j + N1 N2 k + 0.25, all different.
struct periodic_grid {
  int counts[3];
  double cell[3][3];
};

std::string vector_record(const double (&v)[3], const char* format) {
  std::string record;
  for (double x : v) {
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    record += text;
  }
  return record + "\n";
}

// The cell as ASE writes it, with fourteen decimals.
std::string crystal_of(const periodic_grid& g) {
  std::string text = "CRYSTAL\nPRIMVEC\n";
  for (const auto& v : g.cell) text += vector_record(v, " %.14f");
  return text;
}

// The values of `extra` points more a direction, those repeating the first planes.
std::string periodic_values(const periodic_grid& g, int extra) {
  std::string text;
  const int (&n)[3] = g.counts;
  for (int k = 0; k < n[2] + extra; ++k) {
    for (int j = 0; j < n[1] + extra; ++j) {
      for (int i = 0; i < n[0] + extra; ++i) {
        text += " " + std::to_string(1 + i % n[0] + n[0] * (j % n[1]) + n[0] * n[1] * (k % n[2])) + ".25";
      }
      text += "\n";
    }
  }
  return text;
}

// ASE's grid: N points, spanning vectors cell * (N + 1) / N with six decimals.
std::string ase_grid(const periodic_grid& g) {
  std::string text = "BEGIN_BLOCK_DATAGRID_3D\n data\n BEGIN_DATAGRID_3Dgrid#1\n  " + std::to_string(g.counts[0]) + " " +
                     std::to_string(g.counts[1]) + " " + std::to_string(g.counts[2]) + "\n  0.100000 0.200000 0.300000\n";
  for (int d = 0; d < 3; ++d) {
    double span[3];
    for (int k = 0; k < 3; ++k) span[k] = g.cell[d][k] * (g.counts[d] + 1) / g.counts[d];
    text += vector_record(span, " %f");
  }
  return text + periodic_values(g, 0) + " END_DATAGRID_3D\nEND_BLOCK_DATAGRID_3D\n";
}

// The same grid written as a general grid: N + 1 points, the last planes repeating the
// first, spanning vectors the cell's, as PRIMVEC gives them.
std::string general_grid(const periodic_grid& g) {
  std::string text = standard_header + " " + std::to_string(g.counts[0] + 1) + " " + std::to_string(g.counts[1] + 1) +
                     " " + std::to_string(g.counts[2] + 1) + "\n 0.1 0.2 0.3\n";
  for (const auto& v : g.cell) text += vector_record(v, " %.14f");
  return text + periodic_values(g, 1) + " END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n";
}

const std::string ase_line = " written by ASE: N points a direction, steps cell/N\r\n";

const periodic_grid box_cell{{3, 3, 4}, {{4.0, 0, 0}, {0, 4.5, 0}, {0, 0, 5.0}}};

}  // namespace

// A grid written by ASE gives the bytes of the same grid written as a general grid
// (the last planes repeating the first), and the console says how it was read.
TEST(XsfDialect, AseGridReadAsItsPeriodicPoints) {
  const std::string in_primcoord = primcoord + two_atoms;
  const std::string in_atoms_block = "ATOMS\n14  0.5 1.0 1.5\n 8 -1.0 2.0 3.25\n";
  struct row {
    std::string what;
    periodic_grid grid;
    std::string atoms;
  } rows[] = {
      {"orthogonal", box_cell, in_primcoord},
      {"non-orthogonal, negative components", {{5, 4, 3}, {{3.1, -1.7, 0.2}, {1.55, 2.6846, -0.05}, {-0.3, 0.4, 6.02}}},
       in_primcoord},
      {"a direction of one point (span twice the cell)", {{1, 3, 4}, {{4.0, 0, 0}, {0, 4.5, 0}, {0, 0, 5.0}}}, in_primcoord},
      {"atoms in an ATOMS block of a crystal", box_cell, in_atoms_block},
  };
  for (const row& r : rows) {
    const outcome ase = convert(crystal_of(r.grid) + r.atoms + ase_grid(r.grid), {extended});
    const outcome general = convert(crystal_of(r.grid) + r.atoms + general_grid(r.grid), {extended});
    ASSERT_EQ(ase.status, 0) << r.what << ase.err;
    ASSERT_EQ(general.status, 0) << r.what << general.err;
    EXPECT_EQ(general.out.find(ase_line), std::string::npos) << r.what;
    const std::size_t at = ase.out.find(ase_line);
    ASSERT_NE(at, std::string::npos) << r.what << ase.out;
    // Before the cell volume, as the molecule's box line.
    EXPECT_EQ(ase.out.compare(at + ase_line.size(), 14, " Cell Volume :"), 0) << r.what << ase.out;
    outcome without_the_line = ase;
    without_the_line.out.erase(at, ase_line.size());
    EXPECT_EQ(without_the_line, general) << r.what;
  }
  // The cell volume is PRIMVEC's: 90 cubic angstrom.
  const outcome o = convert(crystal_of(box_cell) + primcoord + two_atoms + ase_grid(box_cell), {extended});
  EXPECT_NE(o.out.find(ase_line + " Cell Volume :   607.35080\r\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" Nb mesh :    3   3   4\r\n"), std::string::npos) << o.out;
}

// Files that only come near ASE's pattern, and ASE's read the standard way, are read as
// general grids: 2 x 2 x 3 intervals of the 3 x 3 x 4 points, no line about ASE.
TEST(XsfDialect, NearMissesOfAsePatternStayGeneral) {
  const std::string grid_head = standard_header + " 3 3 4\n 0.1 0.2 0.3\n";
  std::string values;
  for (int v = 1; v <= 36; ++v) values += " " + std::to_string(v) + ".25" + (v % 6 == 0 ? "\n" : "");
  const std::string atoms = primcoord + two_atoms;
  const std::string ase_spans = " 5.333333 0 0\n 0 6.000000 0\n 0 0 6.250000\n";
  struct row {
    std::string what, xsf, setting;
  } rows[] = {
      {"spanning vectors equal to the cell", reference, extended},
      {"ASE's pattern read the standard way", cell + atoms + grid_head + ase_spans + values, ""},
      {"one component 2e-6 off", cell + atoms + grid_head + " 5.333335 0 0\n 0 6.000000 0\n 0 0 6.250000\n" + values,
       extended},
      {"one spanning vector the cell's", cell + atoms + grid_head + " 5.333333 0 0\n 0 6.0 0\n 0 0 5.0\n" + values,
       extended},
      {"cell * N / (N - 1)", cell + atoms + grid_head + " 6.0 0 0\n 0 6.75 0\n 0 0 6.666667\n" + values, extended},
      {"a cell vector too short to tell the readings apart",
       "CRYSTAL\nPRIMVEC\n 0.000001 0 0\n 0 4.5 0\n 0 0 5.0\n" + atoms + grid_head +
           " 0.000001 0 0\n 0 6.000000 0\n 0 0 6.250000\n" + values,
       extended},
      {"no PRIMVEC", "CRYSTAL\n" + atoms + grid_head + ase_spans + values, extended},
      {"PRIMVEC of two vectors", "CRYSTAL\nPRIMVEC\n 4.0 0 0\n 0 4.5 0\n" + atoms + grid_head + ase_spans + values,
       extended},
      {"PRIMVEC of words", "CRYSTAL\nPRIMVEC\n a b c\n 4.0 0 0\n 0 4.5 0\n 0 0 5.0\n" + atoms + grid_head + ase_spans + values,
       extended},
  };
  for (const row& r : rows) {
    const outcome o = convert(r.xsf, {r.setting});
    ASSERT_EQ(o.status, 0) << r.what << o.err;
    EXPECT_EQ(o.out.find("written by ASE"), std::string::npos) << r.what << o.out;
    EXPECT_NE(o.out.find(" Nb mesh :    2   2   3\r\n"), std::string::npos) << r.what << o.out;
  }
}
