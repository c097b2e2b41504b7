// Real cube and VASP files written by other programs (../shared/corpus-volumetric beside
// the project), each converted alone with `rhogridmapper convert`: the counts, Cell
// Volume and Sum rho each must give, or the refusal it must get.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "convert_support.h"

namespace {

using convert_support::run_convert;

std::string corpus_dir() { return std::string(RGM_SOURCE_DIR) + "/../shared/corpus-volumetric"; }

struct corpus_case {
  std::string file;
  std::string mesh;  // " Nb mesh :" line
  std::int32_t atoms;
  double cell_volume, sum_rho;
  std::string refusal;  // second report line; "" when it converts
  std::string place;    // start of the context line after the report
  std::vector<std::string> once;  // console lines printed exactly once
};

// The console lines for a VASP file's values, and for an element the tables lack.
const std::string divided = " Values divided by the cell volume (a density: CHGCAR, AECCAR, CHG, PARCHG, by the file's "
                            "name); --values as-is keeps them as written";
std::string no_radius(const std::string& symbol, int z) {
  const std::string n = std::to_string(z);
  return " " + symbol + ": no minimum radius for atomic number " + n + ", RMIN=1.20 taken; to set one, add \"" + n +
         " " + symbol + " 1.20\" to the element file (RHOGRIDMAPPER_ELEMENTS)";
}

// A printed f12.5 value, within one unit of its last digit of the expected one.
void expect_printed(const std::string& out, const std::string& label, double expected, const std::string& file) {
  const std::size_t at = out.find(label);
  ASSERT_NE(at, std::string::npos) << file << ": " << label;
  const double printed = std::strtod(out.c_str() + at + label.size(), nullptr);
  EXPECT_NEAR(printed, expected, 1.0001e-5) << file << ": " << label;
}

}  // namespace

TEST(ConvertCorpus, EveryFileGivesItsOutcome) {
  if (!std::filesystem::exists(corpus_dir())) GTEST_SKIP() << "no corpus beside the project";
  const corpus_case cases[] = {
      {"cclib_water_mp2.cube", "", 0, 0, 0, "Atom record is not \"Z charge x y z\"", "line 7:", {}},
      {"chargemol_nacl_CHGCAR", "  56  56  56", 2, 305.72544, 8.00000, "", "", {divided, no_radius("Na", 11)}},
      // 4 Cr atoms, one line for Cr.
      {"cp2k_elec.cube", "  23  23  24", 9, 716.97830, 89.21049, "", "", {no_radius("Cr", 24)}},
      {"critic2_017_cube_files.CHGCAR", "  10  10  10", 16, 978.91350, 379.06271, "", "", {divided}},
      {"critic2_017_cube_files.cube", "  10  10  10", 16, 978.91240, 379.06271, "", "", {}},
      {"gaussian_cubegen_h2o_5points.cube", "   5   5   5", 3, 1919.03157, 4570.67754, "", "", {}},
      {"horton_jbw_coarse_aedens.cube", "  13  18  20", 18, 2155.98432, 312.51292, "", "", {}},
      {"orca_grid20mo6-8.cube", "", 0, 0, 0,
       "3 values a point (ids 6 7 8): choose one with --value ID or --value #K", "line 14:", {}},
      {"psi4_Da.cube", "  41  56  47", 3, 863.29600, 4.97519, "", "", {}},
      // Stored gzip-compressed: converted here from its gunzipped bytes.
      {"pymatgen_CHGCAR.nospin.gz", "  32  32  32", 1, 135.96805, 1.00000, "", "", {divided}},
      {"pymatgen_LOCPOT.vasp642", "   2   2   5", 6, 707.09408, -2538.54337, "", "",
       {" Values kept as written (LOCPOT/ELFCAR by the file's name); --values per-volume divides them by the cell "
        "volume",
        no_radius("Mg", 12)}},
      {"vasp643_graphene_CHG", "  24  24 100", 2, 348.24083, 8.00000, "", "", {divided}},
      {"vasp643_no_polarized_CHGCAR", "  32  48  64", 2, 161.96021, 11.00000, "", "", {divided}},
  };
  for (const corpus_case& c : cases) {
    test_support::temp_dir dir;
    std::string input = corpus_dir() + "/" + c.file, stem = c.file;
    if (c.file.ends_with(".gz")) {
      stem = c.file.substr(0, c.file.size() - 3);
      const std::string command = "gzip -dc '" + input + "' > '" + dir.file(stem) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      input = dir.file(stem);
    }
    if (stem.ends_with(".cube")) stem.resize(stem.size() - 5);
    const auto r = run_convert(dir, {input});
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.exit_code, 255) << c.file;
      const std::string report = "? RECORDIO Runtime Error:\n? " + c.refusal + "\n? READ(UNIT=10,...\n  in " + input +
                                 ", " + c.place;
      EXPECT_EQ(r.err.substr(0, report.size()), report) << c.file;
      EXPECT_FALSE(std::filesystem::exists(dir.file(stem + ".in"))) << c.file;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << c.file << r.err;
    EXPECT_NE(r.out.find(" Nb mesh : " + c.mesh + "\r\n"), std::string::npos) << c.file;
    EXPECT_NE(r.out.find(" nb of atoms :" + convert_support::i4(c.atoms) + "\r\n"), std::string::npos) << c.file;
    expect_printed(r.out, " Cell Volume :", c.cell_volume, c.file);
    expect_printed(r.out, " Sum rho     :", c.sum_rho, c.file);
    EXPECT_TRUE(r.out.ends_with(" job done\r\n")) << c.file;
    for (const std::string& line : c.once) {
      const std::size_t at = r.out.find("\n" + line + "\r\n");
      EXPECT_NE(at, std::string::npos) << c.file << ": " << line;
      EXPECT_EQ(r.out.find("\n" + line + "\r\n", at + 1), std::string::npos) << c.file << ": " << line;
    }
    const convert_support::grid_file grid = convert_support::read_grid_file(dir.file(stem + ".data"));
    EXPECT_EQ(grid.values.size(), static_cast<std::size_t>(grid.mesh[0]) * grid.mesh[1] * grid.mesh[2]) << c.file;
  }
}

TEST(ConvertCorpus, ChoicesOfValueAndBlock) {
  if (!std::filesystem::exists(corpus_dir())) GTEST_SKIP() << "no corpus beside the project";
  test_support::temp_dir dir;
  const std::string orca = corpus_dir() + "/orca_grid20mo6-8.cube";
  // The id and the position name the same orbital; its values are every third value.
  const auto by_id = run_convert(dir, {"--value", "7", orca});
  ASSERT_EQ(by_id.exit_code, 0) << by_id.err;
  const convert_support::grid_file seventh = convert_support::read_grid_file(dir.file("orca_grid20mo6-8.data"));
  const auto by_position = run_convert(dir, {"--value=#2", orca});
  ASSERT_EQ(by_position.exit_code, 0) << by_position.err;
  EXPECT_EQ(convert_support::read_grid_file(dir.file("orca_grid20mo6-8.data")).values, seventh.values);
  EXPECT_EQ(seventh.values.size(), 8000u);

  const auto unknown = run_convert(dir, {"--value", "9", orca});
  EXPECT_EQ(unknown.exit_code, 255);
  EXPECT_NE(unknown.err.find("? --value 9 is not one of the ids 6 7 8\n"), std::string::npos) << unknown.err;

  // Block 2 of a spin-polarised file is the magnetisation: one unpaired electron of NO.
  const std::string chgcar = corpus_dir() + "/vasp643_no_polarized_CHGCAR";
  const auto magnetisation = run_convert(dir, {"--block", "2", chgcar});
  ASSERT_EQ(magnetisation.exit_code, 0) << magnetisation.err;
  expect_printed(magnetisation.out, " Sum rho     :", 1.0, chgcar);
  const auto third = run_convert(dir, {"--block", "3", chgcar});
  EXPECT_EQ(third.exit_code, 255);
  EXPECT_NE(third.err.find("? --block 3: " + chgcar + " holds 2 blocks\n"), std::string::npos) << third.err;
}
