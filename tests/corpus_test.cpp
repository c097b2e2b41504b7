// Real structure files written by other programs (../shared/corpus beside the project),
// each converted as a one-data-set run. Most stop where their writers depart from the
// input this converter accepts; the table says where.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

struct corpus_case {
  std::string file;
  int status;
  std::string message;                 // second line of the failure report
  std::vector<std::string> lines;      // console lines that must appear
  std::size_t warnings = 0;            // unknown-element warning pairs
  bool atoms_file_complete = false;    // the atoms file ends with its !EOB record
};

std::string corpus_dir() { return std::string(RGM_SOURCE_DIR) + "/../shared/corpus"; }

const std::string eof = "Attempt to read past end of file";
const std::string illegal = "Illegal character in numeric input";

// One corpus file converted as a one-data-set run in `dir`.
test_support::run_result convert_alone(const test_support::temp_dir& dir, const std::string& file,
                                         const std::vector<std::string>& environment = {}) {
  std::filesystem::copy_file(corpus_dir() + "/" + file + ".xsf", dir.file(file + ".xsf"));
  test_support::write_file(dir.file("rhogridmapper.in"), "\n   1\n" + file + "\n");
  return test_support::run_conversion(dir.path().string(), environment);
}

void expect_lines(const std::string& out, const std::vector<std::string>& lines, const std::string& file) {
  for (const std::string& line : lines) EXPECT_NE(out.find("\n" + line), std::string::npos) << file << ": " << line;
}

std::size_t warning_pairs(const std::string& out) {
  std::size_t warnings = 0;
  for (std::size_t at = out.find("is unknown."); at != std::string::npos; at = out.find("is unknown.", at + 1)) ++warnings;
  return warnings;
}

bool atoms_file_complete(const std::string& path) {
  std::string atoms = test_support::read_file(path);
  return atoms.size() >= 7 && atoms.substr(atoms.size() - 7) == " !EOB\r\n";
}

}  // namespace

TEST(Corpus, RealFilesFromOtherWriters) {
  if (!std::filesystem::exists(corpus_dir())) GTEST_SKIP() << "no corpus beside the project";
  const corpus_case cases[] = {
      {"critic2_urea_cube", 0, "",
       {" nb of atoms :  16", " Cell Volume :   978.91350", " Sum rho     :   379.06314", " Nb mesh :   10  10  10",
        "a= 10.5163   b= 10.5163   c=  8.8515", " 1   C_1 :", "16  H_16 :"},
       0, true},
      {"xsfdoc_zns_example", 255, illegal, {" nb of atoms :   2"}, 1, true},
      {"qmcpack_diamond_spindens", 255, illegal, {" nb of atoms :   2"}, 0, true},
      {"qmcpack_vo2_dens", 255, illegal, {" nb of atoms :  48", "48  C_48 :"}, 16, true},
      {"jdftx_co3o4_density", 255, illegal, {" nb of atoms :  14"}, 6, true},
      {"qe_pp_gaas_rho", 255, illegal, {" nb of atoms :   2"}, 0, false},
      {"lfdft_pd_rho", 255, illegal, {" nb of atoms :   1"}, 0, false},
      {"w90_graphene_wf1", 255, illegal, {" nb of atoms :   2"}, 0, false},
      {"pmgcore_forces_nogrid", 255, eof, {" nb of atoms :   2", " 1   O_1 :", " 2   H_2 :"}, 0, true},
      {"xcrysden_co_homo_molecule", 255, eof, {}, 0, false},
  };
  for (const corpus_case& c : cases) {
    test_support::temp_dir dir;
    auto r = convert_alone(dir, c.file);
    EXPECT_EQ(r.exit_code, c.status) << c.file;
    if (c.status != 0) {
      EXPECT_EQ(r.err, "? RECORDIO Runtime Error:\n? " + c.message + "\n? READ(UNIT=10,...\n") << c.file;
      EXPECT_EQ(r.out.find("Cell Volume"), std::string::npos) << c.file;
    }
    expect_lines(r.out, c.lines, c.file);
    EXPECT_EQ(warning_pairs(r.out), c.warnings) << c.file;
    EXPECT_EQ(atoms_file_complete(dir.file(c.file + ".in")), c.atoms_file_complete) << c.file;
    // In a log, with the notes asked for: every failure that the extended reading passes
    // (all but the file without a grid) says so after the line of context.
    if (c.status == 0) continue;
    test_support::temp_dir log_dir;
    const auto logged = convert_alone(log_dir, c.file, {"RHOGRIDMAPPER_NOTES=always"});
    EXPECT_EQ(logged.err.rfind("? RECORDIO Runtime Error:\n? " + c.message + "\n? READ(UNIT=10,...\n  ", 0), 0u)
        << c.file << logged.err;
    const bool passes_extended = c.file != "pmgcore_forces_nogrid";
    EXPECT_EQ(logged.err.ends_with("; RHOGRIDMAPPER_XSF=extended reads it\n"), passes_extended) << c.file << logged.err;
  }
}

// The lines that name an element in no table by its own symbol (extended reading).
std::size_t own_symbol_lines(const std::string& out) {
  std::size_t lines = 0;
  for (std::size_t at = out.find(": no minimum radius"); at != std::string::npos; at = out.find(": no minimum radius", at + 1)) {
    ++lines;
  }
  return lines;
}

// The same files read the extended way (RHOGRIDMAPPER_XSF=extended): every file with a
// grid converts, and its grid file reads back in Fortran with the counts it announces.
// Elements in no table keep their symbols (one line an element, however many atoms it
// has: the 16 V of VO2 give one; no warning pairs), and the molecule's box keeps every
// plane.
TEST(Corpus, RealFilesReadTheExtendedWay) {
  if (!std::filesystem::exists(corpus_dir())) GTEST_SKIP() << "no corpus beside the project";
  struct extended_case {
    std::string file;
    std::vector<std::string> lines;  // console lines that must appear
    std::size_t named = 0;           // elements in no table, named by their symbols
    int mesh[3] = {0, 0, 0};         // points written; 0: no grid, the run fails
  };
  const extended_case cases[] = {
      {"critic2_urea_cube", {" Cell Volume :   978.91350", " Sum rho     :   379.06314", " 1   C_1 :"}, 0, {10, 10, 10}},
      {"xsfdoc_zns_example", {" Cell Volume :     6.74834", " Sum rho     :    23.82502", " 1   S_1 :", " 2   Zn2 :"}, 1, {4, 4, 4}},
      {"qmcpack_diamond_spindens", {" Cell Volume :    76.76120", " Sum rho     :    22.74406"}, 0, {3, 3, 3}},
      {"qmcpack_vo2_dens", {" Cell Volume :  3194.91194", " Sum rho     :  1661.35421", "48  V_48 :"}, 1, {3, 5, 7}},
      {"jdftx_co3o4_density", {" Cell Volume :   913.33506", " Sum rho     :   156.21260"}, 1, {54, 54, 54}},
      {"qe_pp_gaas_rho", {" Cell Volume :   304.79523", " Sum rho     :    18.00003", " 1   Ga1 :", " 2   As2 :"}, 0,
       {50, 50, 50}},
      {"lfdft_pd_rho", {" Cell Volume :  1728.00235", " Sum rho     :    14.92714", " 1   Pd1 :"}, 1, {14, 14, 14}},
      {"w90_graphene_wf1", {" Cell Volume :  9967.52592", " Sum rho     :    24.24344", " 2   C_2 :"}, 0, {23, 23, 71}},
      {"pmgcore_forces_nogrid", {" 1   O_1 :", " 2   H_2 :"}, 0, {0, 0, 0}},
      {"xcrysden_co_homo_molecule",
       {" nb of atoms :   2", " 1   O_1 :     0.00000     0.00000     0.91005", " 2   C_2 :     0.00000     0.00000    -1.21340",
        " A molecule's box, not periodic: every plane of the grid kept", " Cell Volume :  -419.80073",
        " Sum rho     :    -9.88728", " Nb mesh :   33  25  25"},
       0, {33, 25, 25}},
  };
  for (const extended_case& c : cases) {
    test_support::temp_dir dir;
    auto r = convert_alone(dir, c.file, {"RHOGRIDMAPPER_XSF=extended"});
    const bool grid = c.mesh[0] != 0;
    EXPECT_EQ(r.exit_code, grid ? 0 : 255) << c.file;
    EXPECT_EQ(r.err, grid ? "" : "? RECORDIO Runtime Error:\n? " + eof + "\n? READ(UNIT=10,...\n") << c.file;
    expect_lines(r.out, c.lines, c.file);
    EXPECT_EQ(warning_pairs(r.out), 0u) << c.file;
    EXPECT_EQ(own_symbol_lines(r.out), c.named) << c.file;
    EXPECT_TRUE(atoms_file_complete(dir.file(c.file + ".in"))) << c.file;
    if (!grid) continue;
    const std::size_t points = static_cast<std::size_t>(c.mesh[0]) * c.mesh[1] * c.mesh[2];
    EXPECT_EQ(std::filesystem::file_size(dir.file(c.file + ".data")), 156 + 8 * points) << c.file;
#ifdef RGM_GRID_READER
    const std::string data = dir.file(c.file + ".data");
    auto read = test_support::run_in_child([&] {
      ::execl(RGM_GRID_READER, RGM_GRID_READER, data.c_str(), static_cast<char*>(nullptr));
      ::_exit(122);
    });
    ASSERT_EQ(read.exit_code, 0) << c.file << read.err;
    std::istringstream in(read.out);
    int m[3] = {0, 0, 0};
    in >> m[0] >> m[1] >> m[2];
    EXPECT_EQ(m[0], c.mesh[0]) << c.file;
    EXPECT_EQ(m[1], c.mesh[1]) << c.file;
    EXPECT_EQ(m[2], c.mesh[2]) << c.file;
    std::size_t values = 0;
    for (std::string field; in >> field;) ++values;
    EXPECT_EQ(values, 12 + points) << c.file;
#endif
  }
}
