// Structure files from other programs: the extended reading (RHOGRIDMAPPER_XSF) and the
// user's element table (RHOGRIDMAPPER_ELEMENTS), each compared with the standard reading
// of the same data written the standard way.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::run_program;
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
  auto r = run_program(dir.path().string(), environment);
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
    auto r = run_program(dir.path().string(), {"RHOGRIDMAPPER_XSF=" + value});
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
      {"a molecule", "ATOMS\n14  0.5 1.0 1.5\n 8 -1.0 2.0 3.25 0.1 0.2 0.3\n" + standard_header + grid_body()},
      {"a molecule with symbols, blank lines, comment, block header",
       "# CO\n ATOMS\nsi  0.5 1.0 1.5\n\n  O\t-1.0, 2.0, 3.25\nBEGIN_BLOCK_DATAGRID3D\n3D_ORBITAL_#007\n"
       "DATAGRID_3D_G98CUBE\n" + grid_body()},
      {"a molecule ended by the grid record itself", "ATOMS\n14 0.5 1.0 1.5\n8 -1.0 2.0 3.25\nDATAGRID_3D_X\n" + grid_body()},
      {"PRIMCOORD before ATOMS", "#\n" + primcoord + two_atoms + "ATOMS\n" + standard_header + grid_body()},
  };
  for (const row& r : rows) {
    const std::string setting = r.what.starts_with("an empty") ? "RHOGRIDMAPPER_XSF=" : extended;
    EXPECT_EQ(convert(r.xsf, {setting}), expected) << r.what;
  }
}

// What the extended reading does not take fails exactly as the standard reading does.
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
    EXPECT_EQ(convert(xsf, {extended}), standard) << xsf;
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
  EXPECT_EQ(convert(with_symbols, {"RHOGRIDMAPPER_ELEMENTS=" + elements, extended}), standard);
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
    auto result = run_program(dir.path().string(), {"RHOGRIDMAPPER_ELEMENTS=" + r.path});
    EXPECT_EQ(result.exit_code, 255) << r.path;
    EXPECT_EQ(result.out, "") << r.path;
    EXPECT_EQ(result.err, test_support::report(test_support::runtime_banner, r.message)) << r.path;
    EXPECT_FALSE(std::filesystem::exists(dir.file("rhogridmapper.in"))) << r.path;
    EXPECT_FALSE(std::filesystem::exists(files.file("missing"))) << r.path;
  }
}
