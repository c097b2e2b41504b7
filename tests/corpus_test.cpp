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
    std::filesystem::copy_file(corpus_dir() + "/" + c.file + ".xsf", dir.file(c.file + ".xsf"));
    test_support::write_file(dir.file("rhogridmapper.in"), "\n   1\n" + c.file + "\n");
    auto r = test_support::run_program(dir.path().string());
    EXPECT_EQ(r.exit_code, c.status) << c.file;
    if (c.status != 0) {
      EXPECT_EQ(r.err, "? RECORDIO Runtime Error:\n? " + c.message + "\n? READ(UNIT=10,...\n") << c.file;
      EXPECT_EQ(r.out.find("Cell Volume"), std::string::npos) << c.file;
    }
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find("\n" + line), std::string::npos) << c.file << ": " << line;
    }
    std::size_t warnings = 0;
    for (std::size_t at = r.out.find("is unknown."); at != std::string::npos; at = r.out.find("is unknown.", at + 1)) ++warnings;
    EXPECT_EQ(warnings, c.warnings) << c.file;
    std::string atoms = test_support::read_file(dir.file(c.file + ".in"));
    EXPECT_EQ(atoms.size() >= 7 && atoms.substr(atoms.size() - 7) == " !EOB\r\n", c.atoms_file_complete) << c.file;
  }
}
