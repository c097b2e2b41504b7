// The rules of cube and VASP files that no real file of the corpus shows, each on a
// small file written here; the refusals of bad input; the command line's own refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <functional>

#include "conversion/lengths.h"
#include "compressed_files.h"
#include "convert_support.h"

namespace {

using convert_support::read_grid_file;
using convert_support::run_convert;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

// Angstrom per bohr: a length in angstrom divided by it is in bohr, as the expectations below
// compute it (1.0 / bohr for 1 angstrom, 2.0 / bohr for a VASP cell edge of 2).
constexpr double bohr = conversion::bohr_in_angstrom;

// Values 1, 2, 3, ... as text, `per_line` a line.
std::string counting_values(std::size_t count, std::size_t per_line, std::size_t first = 1) {
  // A count of 0 gives an empty string; any other count gives text that ends with a newline, so
  // another record can be appended directly.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += " " + std::to_string(first + i) + ".0";
    if ((i + 1) % per_line == 0 || i + 1 == count) text += "\n";
  }
  return text;
}

// A cube of one atom with counts n and voxels of `step` along the axes.
std::string cube(const std::string& title, int n, double step, const std::string& values,
                 const std::string& after_atoms = "", int natoms = 1) {
  // std::to_string prints six decimals, so a step of 0.5 is written as 0.500000 and still reads
  // back as 0.5.
  const std::string s = std::to_string(step);
  return title + "\nsecond line\n" + std::to_string(natoms) + " 0.0 0.0 0.0\n" + std::to_string(n) + " " + s +
         " 0 0\n" + std::to_string(n) + " 0 " + s + " 0\n" + std::to_string(n) + " 0 0 " + s + "\n" +
         "8 8.0 1.0 1.0 1.0\n" + after_atoms + values;
}

// Returns the first console line that begins with `start`, without its "\r\n" ending, or "" when
// no line does. Searching for a leading "\n" keeps a match in the middle of a line from counting.
std::string console_line(const std::string& out, const std::string& start) {
  const std::size_t at = out.find("\n" + start);
  if (at == std::string::npos) return "";
  // at + 1 skips the newline that was found; the length runs up to the '\r' of the console's
  // "\r\n" line ending.
  return out.substr(at + 1, out.find('\r', at) - at - 1);
}

// Negative counts on all three axes mean the origin, the axis vectors and the atom positions are
// in angstrom, and each is converted to bohr. The refusals of the count records come before any
// output exists.
TEST(ConvertCube, NegativeCountsMeanAngstrom) {
  temp_dir dir;
  // Origin x 1.0, steps 1.0 and a Z 6 atom at 1 2 3, all in angstrom. The empty second line is
  // accepted.
  write_file(dir.file("a.cube"), "t\n\n1 1.0 0.0 0.0\n-2 1.0 0 0\n-2 0 1.0 0\n-2 0 0 1.0\n6 0.0 1.0 2.0 3.0\n" +
                                     counting_values(8, 6));
  const auto r = run_convert(dir, {"a.cube"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto g = read_grid_file(dir.file("a.data"));
  // The comparison is exact, so the origin must come out bit for bit as 1.0 / bohr.
  EXPECT_EQ(g.origin[0], 1.0 / bohr);
  EXPECT_EQ(g.steps[1][1], 1.0 / bohr);
  EXPECT_EQ(g.values, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  // 1, 2 and 3 angstrom divided by bohr print as 1.88973, 3.77945 and 5.66918 bohr, and the Z 6
  // atom is named C_1.
  EXPECT_NE(read_file(dir.file("a.in")).find("NAME='C_1'  R=      1.88973     3.77945     5.66918"), std::string::npos);

  struct refusal {
    std::string counts, report;
  };
  // Each case replaces only the three axis records of an otherwise valid file. The counts are
  // -2/2/-2 (mixed signs), a 0 count, and 2000000000 on every axis, which is 8e27 points.
  const refusal refused[] = {
      {"-2 1.0 0 0\n2 0 1.0 0\n-2 0 0 1.0\n", "Grid counts of mixed signs"},
      {"2 1.0 0 0\n0 0 1.0 0\n2 0 0 1.0\n", "A grid count of 0"},
      {"2000000000 1.0 0 0\n2000000000 0 1.0 0\n2000000000 0 0 1.0\n",
       "Grid of 2000000000 x 2000000000 x 2000000000 points is too large"},
  };
  for (const refusal& c : refused) {
    write_file(dir.file("b.cube"), "t\n\n1 0.0 0.0 0.0\n" + c.counts + "6 0.0 1.0 2.0 3.0\n" + counting_values(8, 6));
    const auto bad = run_convert(dir, {"b.cube"});
    EXPECT_EQ(bad.exit_code, 255) << c.counts;
    // Only the start of the report is compared, up to "line ", so the line number and the text it
    // quotes are left unchecked.
    EXPECT_TRUE(bad.err.starts_with("? RECORDIO Runtime Error:\n? " + c.report + "\n? READ(UNIT=10,...\n  in b.cube, line "))
        << bad.err;
    // The file is refused while its header is read, so not even the atoms file is begun.
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.in")));
  }
}

// An orbital cube (negative atom count) whose data-set record announces 12 ids but spreads them
// over two records. --value takes either an id or, after #, a position among the ids counted from
// 1.
TEST(ConvertCube, OrbitalIdsWrappedOverRecords) {
  temp_dir dir;
  // Twelve orbitals a point: the ids continue on a second record.
  write_file(dir.file("mo.cube"),
             cube("t", 2, 0.5, counting_values(8 * 12, 6), "12 1 2 3 4 5 6 7 8 9 10\n 11 42\n", -1));
  // Id 42 is the twelfth id, so it picks the twelfth of each point's 12 values. Point p holds
  // 12p+1 to 12p+12, giving 12, 24, ..., 96.
  const auto r = run_convert(dir, {"--value", "42", "mo.cube"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_grid_file(dir.file("mo.data")).values, (std::vector<double>{12, 24, 36, 48, 60, 72, 84, 96}));
  // #1 is the first position (id 1 here) and picks each point's first value: 1, 13, 25, and so on.
  // This run rewrites mo.data over the previous one.
  const auto r1 = run_convert(dir, {"--value", "#1", "mo.cube"});
  ASSERT_EQ(r1.exit_code, 0) << r1.err;
  EXPECT_EQ(read_grid_file(dir.file("mo.data")).values, (std::vector<double>{1, 13, 25, 37, 49, 61, 73, 85}));

  // With 0 atoms or more the data-set record is optional: a record "1 1" after the
  // atoms (Molden's) is one, a record of values is not.
  const std::string no_atoms = "t\n\n0 0.0 0.0 0.0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n";
  // The last case starts its values with " 1 2 3 4 5 6". That record begins with 1, like the
  // data-set record "1 1", but holds six integers, and it must still be read as the first six
  // values.
  struct optional_record {
    std::string label, text;
  } optional[] = {
      {"one atom, \"1 1\"", cube("t", 2, 0.5, counting_values(8, 6), "    1    1\n")},
      {"no atom, \"1 1\"", no_atoms + "    1    1\n" + counting_values(8, 6)},
      {"no atom, no data-set record", no_atoms + counting_values(8, 6)},
      {"no atom, integer values", no_atoms + " 1 2 3 4 5 6\n 7 8\n"},
  };
  // Each case overwrites molden.cube and molden.data, and all four must give values 1 to 8. The
  // optional record, when present, is skipped and never read as a value.
  for (const optional_record& c : optional) {
    write_file(dir.file("molden.cube"), c.text);
    const auto m = run_convert(dir, {"molden.cube"});
    ASSERT_EQ(m.exit_code, 0) << c.label << m.err;
    EXPECT_EQ(read_grid_file(dir.file("molden.data")).values, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8})) << c.label;
  }
}

// The cube of a known writer with its second record.
std::string with_second_line(std::string text, const std::string& second) {
  return text.replace(text.find("second line"), 11, second);
}

// The title and the second record tell known writers apart. Only castep2cube's second line drops
// repeated last planes by default, and --repeated-planes keep or drop overrides the default for
// any writer.
TEST(ConvertCube, RepeatedPlanesOfKnownWriters) {
  temp_dir dir;
  // 3 points a direction whose last plane repeats the first: v(i,j,k) = f(i%2, j%2, k%2).
  std::string values;
  // With i outermost and k innermost, the third index runs fastest, one value a line. Index 2
  // gives the same value as index 0 on each axis, so plane 2 repeats plane 0. Once that plane is
  // dropped, the 2 x 2 x 2 values run 1 to 8 in order: (0,0,0) is 1, (0,0,1) is 2 and (1,1,1) is
  // 8.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) values += " " + std::to_string(1 + (i % 2) * 4 + (j % 2) * 2 + (k % 2)) + ".0\n";
  const std::string castep = " Generated by castep2cube";
  // pp.x writes N points in every release, under either title: the equal last plane is
  // data (a slab's vacuum).
  const std::string qe_titles[] = {" Cubfile created from PWScf calculation", " Cubefile created from PWScf calculation"};
  // This note is printed when the planes repeat and are dropped, whether by the writer's default
  // or by --repeated-planes drop.
  const std::string repeat = " Last planes repeat the first: dropped";
  // mesh is the count expected on the first axis: 2 when the last plane is dropped, 3 when it is
  // kept. note says whether a " Last planes" line appears.
  struct plane_case {
    std::string title, second_line;
    std::vector<std::string> options;
    std::int32_t mesh;
    bool note;
  };
  // A plain title, or either pp.x title, keeps all 3 planes unless drop is asked for. castep2cube
  // drops unless keep is asked for.
  const plane_case cases[] = {
      {"castep", castep, {}, 2, true},
      {qe_titles[0], "second line", {}, 3, false},
      {qe_titles[1], "second line", {}, 3, false},
      {"plain title", "second line", {}, 3, false},
      {"castep", castep, {"--repeated-planes", "keep"}, 3, false},
      {qe_titles[0], "second line", {"--repeated-planes=drop"}, 2, true},
      {"plain title", "second line", {"--repeated-planes=drop"}, 2, true},
  };
  for (const plane_case& c : cases) {
    // Every case writes the same file name, so each run replaces qe.data.
    write_file(dir.file("qe.cube"), with_second_line(cube(c.title, 3, 0.5, values), c.second_line));
    std::vector<std::string> arguments = c.options;
    arguments.push_back("qe.cube");
    const auto r = run_convert(dir, arguments);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto g = read_grid_file(dir.file("qe.data"));
    // The step stays 0.5 bohr either way, because dropping a plane shortens the cell, not the
    // voxel.
    EXPECT_EQ(g.mesh[0], c.mesh) << c.title;
    EXPECT_EQ(g.steps[0][0], 0.5) << c.title;
    // The note's text is checked here. The next check also rules out a " Last planes" line of any
    // other text when no note is expected.
    EXPECT_EQ(console_line(r.out, " Last planes") == repeat, c.note) << c.title;
    EXPECT_EQ(r.out.find(" Last planes") != std::string::npos, c.note) << c.title;
    // The voxel volume for steps of 0.5 bohr is 0.5^3 = 0.125.
    const double voxel = 0.125;
    // The cell edge is count times step: 2 x 0.5 = 1 gives a volume of 1.00000, and 3 x 0.5 = 1.5
    // gives 3.37500.
    EXPECT_EQ(console_line(r.out, " Cell Volume :"),
              c.mesh == 2 ? " Cell Volume :     1.00000" : " Cell Volume :     3.37500") << c.title;
    if (c.mesh == 2) {
      EXPECT_EQ(g.values, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
      // Sum rho is the sum of the values times the voxel volume: 1 + ... + 8 = 36, and 36 x 0.125
      // = 4.5.
      EXPECT_EQ(console_line(r.out, " Sum rho     :"), " Sum rho     :     4.50000") << 36 * voxel;
    }
  }
  // The known writer's file whose last plane differs keeps it; dropped as asked, the
  // planes are not said to repeat.
  values.replace(values.rfind("1.0"), 3, "9.0");
  // With castep2cube's title and second line the default is to drop, but the differing plane must
  // make the run keep all 3.
  write_file(dir.file("qe.cube"), with_second_line(cube("castep", 3, 0.5, values), castep));
  const auto r = run_convert(dir, {"qe.cube"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_grid_file(dir.file("qe.data")).mesh[0], 3);
  EXPECT_EQ(r.out.find(" Last planes"), std::string::npos) << r.out;
  // Dropping as asked still works, but the note now says the planes differ rather than that they
  // repeat.
  const auto dropped = run_convert(dir, {"--repeated-planes", "drop", "qe.cube"});
  ASSERT_EQ(dropped.exit_code, 0) << dropped.err;
  EXPECT_EQ(read_grid_file(dir.file("qe.data")).mesh[0], 2);
  EXPECT_EQ(console_line(dropped.out, " Last planes"),
            " Last planes dropped as --repeated-planes drop asks; they differ from the first");
}

// good.cube comes first on every command line, so each refusal of bad.cube also shows that a file
// converted before it is left whole.
TEST(ConvertCube, BadInputIsRefusedAndEarlierFilesStayComplete) {
  temp_dir dir;
  write_file(dir.file("good.cube"), cube("t", 2, 0.5, counting_values(8, 6)));
  struct bad_case {
    std::string text, report, place;
  };
  const bad_case cases[] = {
      {cube("t", 2, 0.5, counting_values(7, 6)), "Attempt to read past end of file", "in bad.cube: the file ends after line 9"},
      {cube("t", 2, 0.5, " 1.0 2.0 x 4.0\n"), "Illegal character in numeric input", "in bad.cube, line 8:  1.0 2.0 x 4.0"},
      {cube("t", 2, 0.5, " 1.0 2.0 2*3.0\n"), "Illegal character in numeric input", "in bad.cube, line 8:  1.0 2.0 2*3.0"},
      {cube("t", 2, 0.5, std::string(" 1.0 2.0 3.0\0 4.0\n", 18)), "Illegal character in numeric input",
       "in bad.cube, line 8:  1.0 2.0 3.0\\x00 4.0"},
      {cube("t", 2, 0.5, counting_values(8, 6) + "\n 9.0\n"), "More values than the header announces (2 x 2 x 2 x 1)",
       "in bad.cube, line 11:  9.0"},
      // Only an orbital cube (negative atom count) must have its data-set record.
      {cube("t", 2, 0.5, counting_values(8, 6), "", -1), "Data-set record is not \"M id1 ... idM\"",
       "in bad.cube, line 8:  1.0 2.0 3.0 4.0 5.0 6.0"},
      {"t\n\n2 0.0 0.0 0.0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n8 8.0 1.0 1.0 1.0\n", "Attempt to read past end of file",
       "in bad.cube: the file ends after line 7"},
      {"t\n\n1 0.0 0.0 0.0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n8 8.0 1.0 1.0\n", "Atom record is not \"Z charge x y z\"",
       "in bad.cube, line 7: 8 8.0 1.0 1.0"},
      {"just some text\nof no known layout\n", "Not an XSF, cube or VASP file", "in bad.cube, line 1: just some text"},
  };
  for (const bad_case& c : cases) {
    write_file(dir.file("bad.cube"), c.text);
    // Removing good.data first means its presence afterwards proves good.cube was converted in
    // this run.
    std::filesystem::remove(dir.file("good.data"));
    const auto r = run_convert(dir, {"good.cube", "bad.cube"});
    EXPECT_EQ(r.exit_code, 255) << c.report;
    // The whole standard error is compared, so the report must be exactly these four lines, with
    // nothing after them.
    EXPECT_EQ(r.err, "? RECORDIO Runtime Error:\n? " + c.report + "\n? READ(UNIT=10,...\n  " + c.place + "\n") << c.text;
    EXPECT_EQ(read_grid_file(dir.file("good.data")).values.size(), 8u) << c.report;
    // The file under way keeps only complete records: no grid file is begun.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.data"))) << c.report;
  }
}

// A VASP 5 file of one Si atom in a cubic cell of edge 2 (after the scale), grid 2 2 2.
std::string vasp(const std::string& scale, const std::string& lattice, const std::string& positions,
                 const std::string& blocks, const std::string& species = "Si\n") {
  // Line by line: comment, scale, three lattice lines, species (omitted when species is "", which
  // makes a VASP 4 header), the counts record "1", the positions with their mode line, a blank
  // line, the grid record, then the blocks. species can also carry part of the counts record, as
  // "Cr O Au\n1 1 " does below.
  return "comment\n" + scale + "\n" + lattice + species + "1\n" + positions + "\n   2   2   2\n" + blocks;
}

// An edge of 2 angstrom on each axis. With grid 2 2 2 each step is 1 angstrom, which is 1 / bohr
// in bohr.
const std::string cubic_lattice = "2.0 0 0\n0 2.0 0\n0 0 2.0\n";

// Every case gives the same cubic cell of edge 2 angstrom. Scale 1.0 uses edges of 2, and 0.5 uses
// edges of 4. -8.0 is read as a cell volume of 8 angstrom^3, so the unit lattice is scaled by 2.
// The three scales 2.0 1.0 0.5 apply per axis to edges of 1, 2 and 4.
TEST(ConvertVasp, ScaleInAllThreeForms) {
  temp_dir dir;
  const std::string values = counting_values(8, 5);
  struct scale_case {
    std::string scale, lattice;
  };
  const scale_case cases[] = {
      {"1.0", cubic_lattice},
      {"0.5", "4.0 0 0\n0 4.0 0\n0 0 4.0\n"},
      {"-8.0", "1.0 0 0\n0 1.0 0\n0 0 1.0\n"},  // the cell volume in angstrom^3
      {"2.0 1.0 0.5", "1.0 0 0\n0 2.0 0\n0 0 4.0\n"},
  };
  for (const scale_case& c : cases) {
    write_file(dir.file("CHGCAR"), vasp(c.scale, c.lattice, "Cartesian\n0.5 0.5 0.5\n", values));
    const auto r = run_convert(dir, {"CHGCAR"});
    ASSERT_EQ(r.exit_code, 0) << c.scale << r.err;
    const auto g = read_grid_file(dir.file("CHGCAR.data"));
    // The comparison is near rather than exact, since each case reaches the step through a
    // different product of scale and lattice.
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(g.steps[d][d], 1.0 / bohr, 1e-14) << c.scale;
    // Cartesian positions are scaled as the lattice.
    const std::string atoms = read_file(dir.file("CHGCAR.in"));
    // The position 0.5 0.5 0.5 is scaled as the lattice. Scale 1.0 gives 0.5 angstrom, which is
    // 0.94486 bohr. Scale 0.5 gives 0.47243. -8.0 scales by 2 to 1.0 angstrom, which is 1.88973.
    // The per-axis scales give 1.0, 0.5 and 0.25 angstrom.
    const std::string expected = c.scale == "2.0 1.0 0.5" ? "R=      1.88973     0.94486     0.47243"
                                 : c.scale == "1.0"        ? "R=      0.94486     0.94486     0.94486"
                                 : c.scale == "0.5"        ? "R=      0.47243     0.47243     0.47243"
                                                           : "R=      1.88973     1.88973     1.88973";
    EXPECT_NE(atoms.find(expected), std::string::npos) << c.scale << atoms;
  }
}

TEST(ConvertVasp, ValuesTransposedAndDividedByTheVolumeInBohr) {
  temp_dir dir;
  // Values 1..8 with x fastest; the grid file has the third index fastest.
  write_file(dir.file("CHGCAR"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(8, 5)));
  const auto r = run_convert(dir, {"CHGCAR"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // 2 angstrom is 2 / bohr, about 3.77945 bohr, so the cell is about 53.99 bohr^3. A density's
  // values are divided by this volume in bohr, not in angstrom.
  const double volume = (2.0 / bohr) * (2.0 / bohr) * (2.0 / bohr);
  // Grid file position 4i + 2j + k holds VASP value i + 2j + 4k + 1. So position 1, which is
  // (0,0,1), holds 5; position 2, (0,1,0), holds 3; and position 4, (1,0,0), holds 2.
  const std::vector<double> expected_order{1, 5, 3, 7, 2, 6, 4, 8};
  const auto g = read_grid_file(dir.file("CHGCAR.data"));
  ASSERT_EQ(g.values.size(), 8u);
  // The comparison is exact, so each value must equal that quotient bit for bit.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(g.values[i], expected_order[i] / volume) << i;

  // The same values kept as they are, by name or by choice; the line after the grid
  // summary says which and why, and names the option that takes the other way.
  const std::string divided = " Values divided by the cell volume (a density: CHGCAR, AECCAR, CHG, PARCHG, by the "
                              "file's name); --values as-is keeps them as written";
  const std::string kept = " Values kept as written (LOCPOT/ELFCAR by the file's name); --values per-volume divides "
                           "them by the cell volume";
  // divided says whether the values come out divided by the volume. line is the console line that
  // must follow the line starting "a=".
  struct scaling_case {
    std::string name;
    std::vector<std::string> options;
    bool divided;
    std::string line;
  } cases[] = {
      {"CHGCAR", {}, true, divided},
      {"LOCPOT", {}, false, kept},
      {"run3_ELFCAR", {}, false, kept},
      // A potential renamed is taken for a density: the line is what tells.
      {"pot_run3.vasp", {}, true, divided},
      {"locpot", {}, true, divided},
      {"LOCPOT", {"--values", "per-volume"}, true, " Values divided by the cell volume (--values per-volume)"},
      {"CHGCAR", {"--values=as-is"}, false, " Values kept as written (--values as-is)"},
  };
  for (const scaling_case& c : cases) {
    // Each name gets a copy of the same CHGCAR bytes, so only the name and the options tell the
    // cases apart. The lowercase name locpot is taken for a density.
    write_file(dir.file(c.name), read_file(dir.file("CHGCAR")));
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.name);
    const auto run = run_convert(dir, arguments);
    ASSERT_EQ(run.exit_code, 0) << c.name << run.err;
    // After the transposition, values[1] is VASP value 5, which becomes 5 / volume when divided.
    EXPECT_EQ(read_grid_file(dir.file(c.name + ".data")).values[1], c.divided ? 5 / volume : 5.0) << c.name;
    // Searching for "\na=" anchors the lengths line at a line start. The line after it must be the
    // values line.
    const std::size_t lengths = run.out.find("\na=");
    ASSERT_NE(lengths, std::string::npos) << run.out;
    const std::size_t next = run.out.find('\n', lengths + 1) + 1;
    EXPECT_EQ(run.out.substr(next, run.out.find('\r', next) - next), c.line) << c.name;
    // A second " Values" after the first would mean the line was printed twice.
    EXPECT_EQ(run.out.find(" Values", run.out.find(" Values") + 1), std::string::npos) << run.out;
  }
}

// What follows a block's NGX*NGY*NGZ values is never read: padding on its last line (a
// summed reference CHGCAR ends its blocks with two extra zeros) changes no value, in
// the block converted or in one before it.
TEST(ConvertVasp, PaddingAfterABlocksValuesIsIgnored) {
  temp_dir dir;
  // Eight values, 1 to 8, then two zeros on the same last line, as a padded block ends.
  const std::string padded = " 1.0 2.0 3.0 4.0 5.0\n 6.0 7.0 8.0 0.0 0.0\n";
  // A second block with its own count record and the values 101 to 108.
  const std::string second_block = "   2   2   2\n" + counting_values(8, 5, 101);
  struct padding_case {
    std::string label, blocks, block;
    double first_value;
  } cases[] = {
      {"the last block", padded, "1", 1},
      {"a block before a second", padded + second_block, "1", 1},
      {"the second block after a padded one", padded + second_block, "2", 101},
  };
  for (const padding_case& c : cases) {
    write_file(dir.file("CHGCAR_sum"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", c.blocks));
    // --values=as-is keeps the values as written, so the expected numbers are exact integers.
    const auto r = run_convert(dir, {"--values=as-is", "--block", c.block, "CHGCAR_sum"});
    ASSERT_EQ(r.exit_code, 0) << c.label << r.err;
    const auto g = read_grid_file(dir.file("CHGCAR_sum.data"));
    ASSERT_EQ(g.values.size(), 8u) << c.label;
    // values[0] is point (0,0,0) and values[7] is point (1,1,1). They come first and last in both
    // VASP's order and the grid file's order, so the transposition leaves them as the block's
    // first and eighth values.
    EXPECT_EQ(g.values[0], c.first_value) << c.label;
    EXPECT_EQ(g.values[7], c.first_value + 7) << c.label;
  }
}

TEST(ConvertVasp, SelectiveDynamicsCartesianAndFourBlocks) {
  temp_dir dir;
  // Non-collinear: total, m_x, m_y, m_z, each after a record of the three counts.
  std::string blocks = counting_values(8, 5, 1);
  // Blocks 2 to 4 each follow an augmentation record (with its numbers) and have their own count
  // record. Block b's values start at 100b, so at 200, 300 and 400.
  for (int b = 2; b <= 4; ++b) blocks += "augmentation occupancies 1 2\n 0.1 0.2\n   2   2   2\n" + counting_values(8, 5, 100 * b);
  write_file(dir.file("CHGCAR"),
             vasp("1.0", cubic_lattice, "Selective dynamics\nCartesian\n1.0 0.5 0.25 T T F\n", blocks));
  for (int b = 1; b <= 4; ++b) {
    const auto r = run_convert(dir, {"--values=as-is", "--block", std::to_string(b), "CHGCAR"});
    ASSERT_EQ(r.exit_code, 0) << b << r.err;
    // Block 1 starts at 1 and block b at 100b; --values=as-is keeps them undivided.
    EXPECT_EQ(read_grid_file(dir.file("CHGCAR.data")).values[0], b == 1 ? 1.0 : 100.0 * b) << b;
    // Cartesian 1.0 0.5 0.25 angstrom at scale 1.0 is 1.88973 0.94486 0.47243 bohr, the same for
    // every block.
    EXPECT_NE(r.out.find(" 1   Si1 :     1.88973     0.94486     0.47243"), std::string::npos) << r.out;
  }
}

TEST(ConvertVasp, BadInputIsRefused) {
  temp_dir dir;
  const std::string head = "comment\n1.0\n" + cubic_lattice + "Si\n1\n";
  struct bad_case {
    std::string text, report, place;
  } cases[] = {
      {head + "Direct\n", "Attempt to read past end of file", "in CHGCAR: the file ends after line 8"},
      {head + "Direct\n0 0 0\n\n", "CHGCAR: a structure with no grid", "in CHGCAR: the file ends after line 10"},
      {head + "Direct\n0 0 0\n\n 2 2 2\n 1 2 3 4 5\n 6 7\n", "Attempt to read past end of file",
       "in CHGCAR: the file ends after line 13"},
      {head + "Direct\n0 0 0\n\n 2 2 2\n 1 2 3 x 5\n 6 7 8\n", "Illegal character in numeric input",
       "in CHGCAR, line 12:  1 2 3 x 5"},
      {head + "Direct\n0 0 0\n\n 2 0 2\n 1 2 3 4 5\n", "A grid count of 0 or less", "in CHGCAR, line 11:  2 0 2"},
      {head + "Direct\n0 0 0\n\n 3000000 3000000 3000000\n 1\n",
       "Grid of 3000000 x 3000000 x 3000000 points is too large", "in CHGCAR, line 11:  3000000 3000000 3000000"},
  };
  for (const bad_case& c : cases) {
    write_file(dir.file("CHGCAR"), c.text);
    const auto r = run_convert(dir, {"CHGCAR"});
    EXPECT_EQ(r.exit_code, 255) << c.report;
    EXPECT_EQ(r.err, "? RECORDIO Runtime Error:\n? " + c.report + "\n? READ(UNIT=10,...\n  " + c.place + "\n") << c.text;
    // No refusal leaves a grid file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("CHGCAR.data"))) << c.report;
  }
}

// With species "" the counts record follows the lattice directly, which is a VASP 4 header. It is
// refused until --elements names one element for each count.
TEST(ConvertVasp, Vasp4HeaderNeedsTheElements) {
  temp_dir dir;
  write_file(dir.file("CHG"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(8, 10), ""));
  const auto refused = run_convert(dir, {"CHG"});
  EXPECT_EQ(refused.exit_code, 255);
  EXPECT_TRUE(refused.err.starts_with(
      "? RECORDIO Runtime Error:\n? The header names no species (VASP 4): give them with --elements\n"))
      << refused.err;
  // The refusal comes before the atoms file is begun.
  EXPECT_FALSE(std::filesystem::exists(dir.file("CHG.in")));
  const auto r = run_convert(dir, {"--elements", "C", "CHG"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The element given by --elements labels the atom C_1.
  EXPECT_NE(r.out.find(" 1   C_1 :"), std::string::npos);
  // Two elements for a header with a single count are refused.
  EXPECT_EQ(run_convert(dir, {"--elements", "C,O", "CHG"}).exit_code, 255);
}

// The 3 3 3 points cover the cell with the end point on each axis, and the grid file keeps 2 a
// side: indices 0 and 1 of each axis.
TEST(ConvertCommand, XsfFilesInTheExtendedReading) {
  temp_dir dir;
  // An element symbol and a block header the standard reading stops at.
  write_file(dir.file("si.xsf"), "# a comment\nCRYSTAL\nPRIMCOORD\n1 1\nSi 0.0 0.0 0.0\nBEGIN_BLOCK_DATAGRID_3D\n"
                                 "density\nBEGIN_DATAGRID_3D_density\n3 3 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n" +
                                     counting_values(27, 6) + "END_DATAGRID_3D\n");
  const auto r = run_convert(dir, {"si.xsf"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(" 1   Si1 :"), std::string::npos);
  const auto g = read_grid_file(dir.file("si.data"));
  EXPECT_EQ(g.mesh[0], 2);
  // XSF values run x fastest, so index i + 3j + 9k holds value i + 3j + 9k + 1. Grid file point
  // (0,0,1) is therefore 10, (0,1,0) is 4, (1,0,0) is 2 and (1,1,1) is 14.
  EXPECT_EQ(g.values, (std::vector<double>{1, 10, 4, 13, 2, 11, 5, 14}));
}

// Atoms of a cube or VASP header are labelled as the same atoms of an XSF file that the
// command reads: own symbols for elements the tables lack, markers left out, the
// element file first.
// Files that hold no density are refused before anything is written: a tar archive
// (told by its header, whatever its name and members), a POSCAR or CONTCAR, an XSF
// file without a grid, each also compressed.
TEST(ConvertCommand, FilesWithoutADensityAreRefused) {
  // The same tar archive of one cube is built in gnu, ustar and posix formats. The run must tell
  // each one is an archive from its bytes, whatever its name.
  temp_dir packed;
  write_file(packed.file("h.cube"), cube("t", 2, 0.5, counting_values(8, 6)));
  // Returns the archive's bytes, or "" when the tar command fails.
  const auto archive = [&](const std::string& format) {
    const std::string command = "tar -C '" + packed.path().string() + "' --format=" + format + " -cf '" +
                                packed.file(format + ".tar") + "' h.cube";
    return std::system(command.c_str()) == 0 ? read_file(packed.file(format + ".tar")) : std::string();
  };
  const std::string poscar = "Si\n1.0\n" + cubic_lattice + "Si\n2\nDirect\n0 0 0\n0.25 0.25 0.25\n";
  const std::string contcar = "Si\n1.0\n" + cubic_lattice + "Si\n2\nSelective dynamics\nDirect\n0 0 0 T T T\n" +
                              "0.25 0.25 0.25 F F F\n\n  0.00000000E+00  0.00000000E+00  0.00000000E+00\n" +
                              "  0.00000000E+00  0.00000000E+00  0.00000000E+00\n";
  const std::string crystal = "CRYSTAL\nPRIMVEC\n" + cubic_lattice + "PRIMCOORD\n 1 1\nSi 0 0 0\n\n";
  // The refusal's middle lines. The compressed files report no line number after "the file ends".
  const std::string no_grid = "a structure with no grid\n? READ(UNIT=10,...\n  ";
  const struct {
    std::string name, bytes, err;  // err after "? RECORDIO Runtime Error:\n? "
  } cases[] = {
      {"si.tar", archive("gnu"), "si.tar: a tar archive: extract the density file first\n"},
      {"si.tar.gz", test_support::compressed_with("gzip -c -n", archive("ustar")),
       "si.tar.gz: a tar archive: extract the density file first\n"},
      {"density.cube", archive("posix"), "density.cube: a tar archive: extract the density file first\n"},
      {"POSCAR", poscar, "POSCAR: " + no_grid + "in POSCAR: the file ends after line 10\n"},
      {"CONTCAR", contcar,
       "CONTCAR: " + no_grid + "in CONTCAR, line 13:   0.00000000E+00  0.00000000E+00  0.00000000E+00\n"},
      {"POSCAR.xz", test_support::compressed_with("xz -c", poscar), "POSCAR.xz: " + no_grid + "in POSCAR.xz: the file ends\n"},
      {"si.xsf", crystal, "si.xsf: " + no_grid + "in si.xsf: the file ends after line 9\n"},
      {"co.xsf", "ATOMS\n C 0 0 0\n O 0 0 1.13\n", "co.xsf: " + no_grid + "in co.xsf: the file ends after line 3\n"},
      {"si.xsf.zst", test_support::compressed_with("zstd -q -c", crystal),
       "si.xsf.zst: " + no_grid + "in si.xsf.zst: the file ends\n"},
  };
  // Each case gets its own directory, so the listing below shows exactly what the run left.
  for (const auto& c : cases) {
    temp_dir dir;
    write_file(dir.file(c.name), c.bytes);
    const auto r = run_convert(dir, {c.name});
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_EQ(r.err, "? RECORDIO Runtime Error:\n? " + c.err) << c.name;
    // Nothing written: the input is the directory's only file.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      files.push_back(entry.path().filename().string());
    }
    // The input must be the only entry: no atoms file, no grid file, no other output.
    EXPECT_EQ(files, std::vector<std::string>{c.name}) << c.name;
  }
}

// The same four atoms, Z 24, 0, 8 and 79, are given as an XSF file, as a cube and, without the Z 0
// marker, as a VASP file. The consoles and atoms files must agree, both with and without an
// element file that gives Au a radius.
TEST(ConvertCommand, AtomsLabelledAsInAnXsfFile) {
  temp_dir dir;
  write_file(dir.file("ref.xsf"), "CRYSTAL\nPRIMCOORD\n4 1\n24 0 0 0\n0 0 0 0\n8 0 0 0\n79 0 0 0\n"
                                  "BEGIN_BLOCK_DATAGRID_3D\ndensity\nBEGIN_DATAGRID_3D_density\n3 3 3\n0 0 0\n"
                                  "1 0 0\n0 1 0\n0 0 1\n" +
                                      counting_values(27, 6) + "END_DATAGRID_3D\n");
  write_file(dir.file("atoms.cube"), "t\n\n4 0 0 0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n24 0 0 0 0\n0 0 0 0 0\n"
                                     "8 0 0 0 0\n79 0 0 0 0\n" +
                                         counting_values(8, 6));
  // The species text "Cr O Au\n1 1 " joins vasp()'s "1\n" into the counts "1 1 1": one atom of
  // each, all at 0 0 0.
  write_file(dir.file("CHGCAR"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n0 0 0\n0 0 0\n", counting_values(8, 5),
                                      "Cr O Au\n1 1 "));
  write_file(dir.file("elements"), "79 Au 1.10\n");
  // The console from `first` to the cell volume, without the atoms file's name, and the
  // atoms file after its name.
  const auto atom_lines = [&](const std::string& out, const std::string& stem, const std::string& first) {
    // An absent `first` gives an empty console slice, so the comparison still runs and fails on
    // the difference.
    const std::size_t from = out.find(first);
    std::string console = from == std::string::npos ? "" : out.substr(from, out.find(" Cell Volume") - from);
    // Removing the stem leaves ".in\r\n", so atoms.in and ref.in print the same.
    if (const std::size_t name = console.find(stem + ".in\r\n"); name != std::string::npos) console.erase(name, stem.size());
    const std::string atoms = read_file(dir.file(stem + ".in"));
    // Only the atoms file from its first newline on is compared; its first line is left out.
    return std::pair(console, atoms.substr(atoms.find('\n')));
  };
  // Z 0 is atom 2 in both the XSF file and the cube.
  const std::string marker_line = " Atom 2 left out";
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, std::vector<std::string>{"RHOGRIDMAPPER_ELEMENTS=elements"}}) {
    const auto ref = run_convert(dir, {"ref.xsf"}, environment);
    ASSERT_EQ(ref.exit_code, 0) << ref.err;
    // Z 24 is labelled Cr1 in the XSF run's atoms file.
    EXPECT_NE(read_file(dir.file("ref.in")).find("NAME='Cr1'"), std::string::npos);
    const auto from_cube = run_convert(dir, {"atoms.cube"}, environment);
    ASSERT_EQ(from_cube.exit_code, 0) << from_cube.err;
    // Both slices start at the marker line, so the cube run must print it as the XSF run does.
    EXPECT_EQ(atom_lines(from_cube.out, "atoms", marker_line), atom_lines(ref.out, "ref", marker_line))
        << environment.size();
    // A VASP file has no markers.
    const auto from_vasp = run_convert(dir, {"CHGCAR"}, environment);
    ASSERT_EQ(from_vasp.exit_code, 0) << from_vasp.err;
    // Here the slices start at " nb of atoms" instead, since a VASP console has no marker line.
    EXPECT_EQ(atom_lines(from_vasp.out, "CHGCAR", " nb of atoms"), atom_lines(ref.out, "ref", " nb of atoms"))
        << environment.size();
  }
}

// Every case is refused with a report and the usage line, an empty console and no output file,
// before anything is written.
TEST(ConvertCommand, RefusedBeforeAnythingIsWritten) {
  temp_dir dir;
  std::filesystem::create_directory(dir.file("a"));
  std::filesystem::create_directory(dir.file("b"));
  const std::string good = cube("t", 2, 0.5, counting_values(8, 6));
  write_file(dir.file("a/si.cube"), good);
  // b/si.xsf holds cube text, but the clash over the stem si is refused before either file is
  // read.
  write_file(dir.file("b/si.xsf"), good);
  write_file(dir.file("h2o.cube"), good);
  write_file(dir.file("h2o.in"), good);
  const std::string usage = "? usage: rhogridmapper convert [options] FILE...\n";
  struct refusal {
    std::vector<std::string> arguments;
    std::string first_line;
  };
  // --elements Si,Qq fails on Qq. --block 0 names no block. --value placed last has no value after
  // it. "a/" is a directory path with no file name.
  const refusal cases[] = {
      {{"a/si.cube", "b/si.xsf"},
       "? rhogridmapper: 'a/si.cube' and 'b/si.xsf' would both write si.in and si.data (--beside writes each "
       "file's outputs in its directory)\n"},
      {{"h2o.cube", "h2o.in"}, "? rhogridmapper: output h2o.in would replace the input 'h2o.in'\n"},
      {{"--frobnicate", "h2o.cube"}, "? rhogridmapper: unknown option '--frobnicate'\n"},
      {{"--repeated-planes", "some", "h2o.cube"}, "? rhogridmapper: bad value 'some' for --repeated-planes\n"},
      {{"--elements", "Si,Qq", "h2o.cube"}, "? rhogridmapper: bad value 'Si,Qq' for --elements\n"},
      {{"--block", "0", "h2o.cube"}, "? rhogridmapper: bad value '0' for --block\n"},
      {{"--keep-going=yes", "h2o.cube"}, "? rhogridmapper: option --keep-going takes no value\n"},
      {{"h2o.cube", "--value"}, "? rhogridmapper: option --value needs a value\n"},
      {{}, "? rhogridmapper: no file to convert\n"},
      {{"a/"}, "? rhogridmapper: no file name in 'a/'\n"},
  };
  for (const refusal& c : cases) {
    const auto r = run_convert(dir, c.arguments);
    EXPECT_EQ(r.exit_code, 255) << c.first_line;
    EXPECT_EQ(r.err, c.first_line + usage);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("si.in")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("h2o.data")));
  }
  // A missing input is refused, never created.
  const auto missing = run_convert(dir, {"h2o.cube", "none.cube"});
  EXPECT_EQ(missing.exit_code, 255);
  EXPECT_EQ(missing.err, "? RECORDIO Runtime Error:\n? Input file cannot be read: none.cube\n? OPEN(UNIT=10,...\n"
                         "  none.cube: No such file or directory\n");
  // Reading never creates the input.
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.cube")));

  // --output-dir, and the stem of each ending.
  const auto r = run_convert(dir, {"--output-dir", "b", "a/si.cube", "h2o.cube"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_grid_file(dir.file("b/si.data")).values.size(), 8u);
  EXPECT_EQ(read_grid_file(dir.file("b/h2o.data")).values.size(), 8u);
  // The console names each atoms file with its directory, indented ten spaces.
  EXPECT_NE(r.out.find("          b/h2o.in\r\n"), std::string::npos);
}

// An option a file cannot take refuses that file, naming the option, the file and what
// it holds, before anything of it is written. Each file of a list is judged as if it
// were named alone: the files before it stay converted, and --keep-going goes past it.
TEST(ConvertCommand, OptionsAFileCannotTakeAreRefused) {
  // h2o.cube holds one value a point, mo5.cube one orbital with id 5, CHGCAR is a VASP 5 file, CHG
  // a VASP 4 file with no species line, and si.xsf has a 3 3 3 grid.
  temp_dir dir;
  write_file(dir.file("h2o.cube"), cube("t", 2, 0.5, counting_values(8, 6)));
  write_file(dir.file("mo5.cube"), cube("t", 2, 0.5, counting_values(8, 6), "1 5\n", -1));
  write_file(dir.file("CHGCAR"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(8, 5)));
  write_file(dir.file("CHG"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(8, 5), ""));
  write_file(dir.file("si.xsf"), "CRYSTAL\nPRIMCOORD\n1 1\n14 0 0 0\nBEGIN_BLOCK_DATAGRID_3D\nd\nBEGIN_DATAGRID_3D_d\n"
                                 "3 3 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n" +
                                     counting_values(27, 6) + "END_DATAGRID_3D\n");
  struct option_case {
    std::vector<std::string> arguments;  // the file last
    std::string refusal;                 // "" : converted
  } cases[] = {
      {{"--value", "7", "h2o.cube"}, "--value 7: h2o.cube holds one value a point (id 1)"},
      {{"--value", "#2", "h2o.cube"}, "--value #2: h2o.cube holds one value a point (id 1)"},
      {{"--value", "1", "mo5.cube"}, "--value 1: mo5.cube holds one value a point (id 5)"},
      {{"--block", "2", "h2o.cube"}, "--block is for VASP files: h2o.cube is a cube file"},
      {{"--block", "1", "h2o.cube"}, "--block is for VASP files: h2o.cube is a cube file"},
      {{"--values", "as-is", "h2o.cube"}, "--values is for VASP files: h2o.cube is a cube file"},
      {{"--elements", "O", "h2o.cube"}, "--elements is for VASP 4 files: h2o.cube is a cube file"},
      {{"--value", "7", "CHGCAR"}, "--value is for cube files of several values a point: CHGCAR is a VASP file"},
      {{"--repeated-planes", "auto", "CHGCAR"}, "--repeated-planes is for cube files: CHGCAR is a VASP file"},
      {{"--elements", "Si", "CHGCAR"}, "--elements is for VASP 4 files: CHGCAR names its species (Si)"},
      {{"--block", "2", "CHGCAR"}, "--block 2: CHGCAR holds 1 block"},
      {{"--value", "#1", "si.xsf"}, "--value is for cube files of several values a point: si.xsf is an XSF file"},
      {{"--repeated-planes", "drop", "si.xsf"}, "--repeated-planes is for cube files: si.xsf is an XSF file"},
      {{"--values", "per-volume", "si.xsf"}, "--values is for VASP files: si.xsf is an XSF file"},
      // What names the one value, or what the file needs, is taken.
      {{"--value", "#1", "h2o.cube"}, ""},
      {{"--value", "1", "h2o.cube"}, ""},
      {{"--value=5", "mo5.cube"}, ""},
      {{"--elements", "Si", "CHG"}, ""},
      {{"--block", "1", "--values", "as-is", "CHGCAR"}, ""},
  };
  for (const option_case& c : cases) {
    // The file is always last. Its stem is the name up to the first dot, so CHGCAR and CHG keep
    // their whole names.
    const std::string& file = c.arguments.back();
    const std::string stem = file.substr(0, file.find('.'));
    // The outputs of earlier cases are removed, so the checks below see only this run's.
    std::filesystem::remove(dir.file(stem + ".in"));
    std::filesystem::remove(dir.file(stem + ".data"));
    const auto r = run_convert(dir, c.arguments);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exit_code, 0) << c.arguments[0] << " " << file << r.err;
      EXPECT_TRUE(std::filesystem::exists(dir.file(stem + ".data"))) << c.arguments[0] << " " << file;
      continue;
    }
    EXPECT_EQ(r.exit_code, 255) << c.refusal;
    // The report is checked up to the file's name; the rest of the context line is not compared.
    EXPECT_TRUE(r.err.starts_with("? RECORDIO Runtime Error:\n? " + c.refusal + "\n? READ(UNIT=10,...\n  in " + file))
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file(stem + ".in"))) << c.refusal;
    EXPECT_FALSE(std::filesystem::exists(dir.file(stem + ".data"))) << c.refusal;
  }

  // A list: the VASP file takes --block, the cube after it is refused as it would be alone.
  std::string blocks = counting_values(8, 5) + "augmentation occupancies 1 2\n 0.1 0.2\n   2   2   2\n" +
                       counting_values(8, 5, 200);
  write_file(dir.file("CHGCAR"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", blocks));
  for (const bool keep_going : {false, true}) {
    std::filesystem::remove(dir.file("h2o.in"));
    std::vector<std::string> arguments{"--block", "2", "CHGCAR", "h2o.cube"};
    if (keep_going) arguments.insert(arguments.begin(), "--keep-going");
    const auto r = run_convert(dir, arguments);
    EXPECT_EQ(r.exit_code, 255);
    // Point (0,0,0) of block 2 is 200, divided by the volume of the edge-2 cell in bohr because
    // the name is CHGCAR.
    EXPECT_EQ(read_grid_file(dir.file("CHGCAR.data")).values[0], 200.0 / ((2.0 / bohr) * (2.0 / bohr) * (2.0 / bohr))) << keep_going;
    EXPECT_TRUE(r.err.starts_with("? RECORDIO Runtime Error:\n? --block is for VASP files: h2o.cube is a cube file\n"))
        << r.err;
    // Only with --keep-going does the summary line close the report; without it the run ends at
    // the refused cube. Either way the exit code is 255.
    EXPECT_EQ(r.err.ends_with("? rhogridmapper: 1 of 2 files not converted: h2o.cube\n"), keep_going) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("h2o.in")));
  }
}

// A file that fails between two good ones: without --keep-going the run ends there;
// with it the failure is reported the same way and the file after is converted. Either
// way the good files' outputs are those of converting them alone, and the failed file
// keeps only its complete records, its grid file of an earlier run removed.
TEST(ConvertCommand, KeepGoingPastAFailedFile) {
  temp_dir dir;
  write_file(dir.file("a.cube"), cube("t", 2, 0.5, counting_values(8, 6)));
  write_file(dir.file("bad.cube"), cube("t", 2, 0.5, " 1.0 2.0 x 4.0\n"));
  write_file(dir.file("CHGCAR"), vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(8, 5)));
  const std::vector<std::string> outputs{"a.in", "a.data", "CHGCAR.in", "CHGCAR.data"};
  std::map<std::string, std::string> alone;
  // Each good file converted alone gives the reference bytes of its outputs.
  for (const char* file : {"a.cube", "CHGCAR"}) ASSERT_EQ(run_convert(dir, {file}).exit_code, 0) << file;
  for (const std::string& output : outputs) alone[output] = read_file(dir.file(output));

  // The report of bad.cube ends with the removal line, since a bad.data of an earlier run is
  // planted before each case.
  const std::string failure = "? RECORDIO Runtime Error:\n? Illegal character in numeric input\n? READ(UNIT=10,...\n"
                              "  in bad.cube, line 8:  1.0 2.0 x 4.0\n"
                              "  bad.data of an earlier run was removed: it would not match the new bad.in\n";
  struct run_case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    bool chgcar_converted, job_done;
  };
  // Without --keep-going the run ends at bad.cube and CHGCAR is never reached. With it, CHGCAR
  // converts, the summary line follows and the exit code stays 255. The last case has no bad file
  // and takes --keep-going after a file name.
  const run_case cases[] = {
      {{"a.cube", "bad.cube", "CHGCAR"}, 255, failure, false, false},
      {{"--keep-going", "a.cube", "bad.cube", "CHGCAR"}, 255,
       failure + "? rhogridmapper: 1 of 3 files not converted: bad.cube\n", true, false},
      {{"a.cube", "--keep-going", "CHGCAR"}, 0, "", true, true},
  };
  for (const run_case& c : cases) {
    // All outputs are removed, so each case's files are exactly what that run wrote.
    for (const std::string& output : outputs) std::filesystem::remove(dir.file(output));
    write_file(dir.file("bad.data"), "grid file of an earlier run");
    const auto r = run_convert(dir, c.arguments);
    const std::string& last = c.arguments.back();
    EXPECT_EQ(r.exit_code, c.status) << last;
    EXPECT_EQ(r.err, c.err) << last;
    // " job done" closes the console only when every file converted.
    EXPECT_EQ(r.out.ends_with(" job done\r\n"), c.job_done) << r.out;
    // EXPECT_TRUE on an == comparison keeps gtest from printing the binary grid files when they
    // differ.
    EXPECT_TRUE(read_file(dir.file("a.data")) == alone["a.data"]) << last;
    EXPECT_EQ(read_file(dir.file("a.in")), alone["a.in"]) << last;
    EXPECT_EQ(std::filesystem::exists(dir.file("CHGCAR.in")), c.chgcar_converted);
    if (c.chgcar_converted) {
      EXPECT_TRUE(read_file(dir.file("CHGCAR.data")) == alone["CHGCAR.data"]) << last;
      EXPECT_EQ(read_file(dir.file("CHGCAR.in")), alone["CHGCAR.in"]) << last;
    }
    // A run with status 0 had no failed file to check.
    if (c.status == 0) continue;
    // The failed file: its atoms file complete, no grid file, not even an earlier one.
    EXPECT_TRUE(read_file(dir.file("bad.in")).ends_with(" !EOB\r\n")) << last;
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.data"))) << last;
    // bad.in is removed so the next case begins without it.
    std::filesystem::remove(dir.file("bad.in"));
  }
}


// No stale pair: a file that fails after its atoms file was written and before its grid
// file was opened removes the grid file an earlier run left of that stem, and says so
// after the report. A failure before the atoms file is written leaves it.
TEST(ConvertCommand, AFailureAfterTheAtomsFileRemovesAnEarlierGridFile) {
  const std::string earlier = "grid file of an earlier run";
  // This line is printed after the report when an earlier stem.data is removed.
  auto removed = [](const std::string& stem) {
    return "  " + stem + ".data of an earlier run was removed: it would not match the new " + stem + ".in\n";
  };
  struct row {
    std::string file, text;
    bool earlier_grid;
    std::string err;  // after the report's first line
    bool grid_left;
  } rows[] = {
      {"bad.cube", cube("t", 2, 0.5, counting_values(7, 6)), true,
       "? Attempt to read past end of file\n? READ(UNIT=10,...\n  in bad.cube: the file ends after line 9\n" +
           removed("bad"),
       false},
      {"CHGCAR", vasp("1.0", cubic_lattice, "Direct\n0 0 0\n", counting_values(7, 5)), true,
       "? Attempt to read past end of file\n? READ(UNIT=10,...\n  in CHGCAR: the file ends after line 13\n" +
           removed("CHGCAR"),
       false},
      {"bad.cube", cube("t", 2, 0.5, counting_values(7, 6)), false,
       "? Attempt to read past end of file\n? READ(UNIT=10,...\n  in bad.cube: the file ends after line 9\n", false},
      {"bad.cube", "t\n\n1 0.0 0.0 0.0\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n8 8.0 1.0 1.0\n", true,
       "? Atom record is not \"Z charge x y z\"\n? READ(UNIT=10,...\n  in bad.cube, line 7: 8 8.0 1.0 1.0\n", true},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file(r.file), r.text);
    // CHGCAR keeps its whole name as the stem; bad.cube drops .cube.
    const std::string stem = r.file == "CHGCAR" ? "CHGCAR" : "bad";
    if (r.earlier_grid) write_file(dir.file(stem + ".data"), earlier);
    const auto run = run_convert(dir, {r.file});
    EXPECT_EQ(run.exit_code, 255) << r.file << r.err;
    EXPECT_EQ(run.err, "? RECORDIO Runtime Error:\n" + r.err);
    EXPECT_EQ(std::filesystem::exists(dir.file(stem + ".data")), r.grid_left) << r.err;
    if (r.grid_left) {
      EXPECT_EQ(read_file(dir.file(stem + ".data")), earlier);
    }
  }
}

// An output that is, by identity, a file the command reads or has written is refused
// when its turn comes, and that file keeps every byte: the element file, an output of an
// earlier file, the file's own atoms file. (An output that is one of the inputs is
// refused before anything is written.)
TEST(ConvertCommand, AnOutputThatIsAFileOfTheRunIsRefused) {
  namespace fs = std::filesystem;
  // The element file's bytes, which must survive the first row unchanged.
  const std::string elements = "26 Fe 1.20\n";
  const std::string good = cube("t", 2, 0.5, counting_values(8, 6));
  // The report when an output would replace a file of the run. It ends at the OPEN line, with no
  // context line after it.
  auto refused = [](const std::string& what) {
    return "? RECORDIO Runtime Error:\n? Output file would replace " + what + "\n? OPEN(UNIT=11,...\n";
  };
  struct row {
    std::string name;
    std::function<void(const temp_dir&)> link;
    std::string err;
    std::string kept, kept_bytes;  // a file and what it must hold after
  } rows[] = {
      {"an atoms file a link to the element file",
       [](const temp_dir& d) { fs::create_symlink("my.elements", d.file("a.in")); },
       refused("the element file"), "my.elements", elements},
      {"an atoms file a link to an earlier file's grid file",
       [](const temp_dir& d) { fs::create_symlink("a.data", d.file("b.in")); },
       refused("an output file of another data set"), "a.data", ""},
      {"a grid file a hard link to its atoms file",
       [](const temp_dir& d) {
         write_file(d.file("b.in"), "bytes of an earlier run\n");
         fs::create_hard_link(d.file("b.in"), d.file("b.data"));
       },
       refused("the atoms file"), "", ""},
  };
  // Each row runs in its own directory with a.cube converted before b.cube, so a.data already
  // exists when b's outputs are opened.
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("a.cube"), good);
    write_file(dir.file("b.cube"), good);
    write_file(dir.file("my.elements"), elements);
    r.link(dir);
    // RHOGRIDMAPPER_ELEMENTS points at my.elements, the file that the first row's a.in links to.
    const auto run = run_convert(dir, {"a.cube", "b.cube"}, {"RHOGRIDMAPPER_ELEMENTS=my.elements"});
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    // The element file, reached through the symlink a.in, keeps every byte.
    if (r.kept == "my.elements") {
      EXPECT_EQ(read_file(dir.file(r.kept)), r.kept_bytes) << r.name;
    }
    // a.data is written by a.cube and is then the target of b.in; it still holds its 8 values.
    if (r.kept == "a.data") {
      EXPECT_EQ(read_grid_file(dir.file("a.data")).values.size(), 8u) << r.name;
    }
    // b.data and b.in are one file. b's atoms file is written through b.in, then opening b.data is
    // refused, so the file still holds that complete atoms file with its !EOB record.
    if (r.name.starts_with("a grid file")) {
      EXPECT_NE(read_file(dir.file("b.in")).find("!EOB"), std::string::npos) << r.name;
    }
  }
}

// File names and titles reach the console with every control byte escaped, and so do
// the arguments a refusal quotes: nothing in them acts on a terminal.
TEST(ConvertCommand, NamesAndTitlesShownEscaped) {
  temp_dir dir;
  // A file name holding an escape sequence and the two UTF-8 bytes C3 A9. Both are shown as \x
  // escapes, the non-ASCII bytes included.
  const std::string name = "e\x1b[2J\xc3\xa9.cube";
  // The title carries another escape sequence, ended by the byte 07.
  write_file(dir.file(name), cube("t\x1b]0;title\x07", 2, 0.5, counting_values(8, 6)));
  const auto run = run_convert(dir, {name});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // No raw ESC byte reaches standard output.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find("\nopen  e\\x1B[2J\\xC3\\xA9.cube\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(console_line(run.out, " title"), " title   : t\\x1B]0;title\\x07");
  EXPECT_NE(run.out.find("\n          e\\x1B[2J\\xC3\\xA9.in\r\n"), std::string::npos) << run.out;
  // On disk the output keeps the name's raw bytes; only what is shown is escaped.
  EXPECT_EQ(read_grid_file(dir.file("e\x1b[2J\xc3\xa9.data")).values.size(), 8u);

  struct refusal {
    std::vector<std::string> arguments;
    std::string first_line;
  } cases[] = {
      {{"--\x1b[2J"}, "? rhogridmapper: unknown option '--\\x1B[2J'\n"},
      {{"--block", "\x1b[2J"}, "? rhogridmapper: bad value '\\x1B[2J' for --block\n"},
      {{"d\x1b/"}, "? rhogridmapper: no file name in 'd\\x1B/'\n"},
  };
  // Arguments quoted in a refusal are escaped the same way.
  for (const refusal& c : cases) {
    const auto r = run_convert(dir, c.arguments);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, c.first_line + "? usage: rhogridmapper convert [options] FILE...\n");
  }
  // For a missing name, the report's line shows the ESC byte as '?', while the context line after
  // it uses the \x1B escape.
  const auto missing = run_convert(dir, {"\x1b[2J.cube"});
  EXPECT_EQ(missing.err, "? RECORDIO Runtime Error:\n? Input file cannot be read: ?[2J.cube\n? OPEN(UNIT=10,...\n"
                         "  \\x1B[2J.cube: No such file or directory\n");
}

// --help writes to standard output, exits with 0 and names every option of the command.
TEST(ConvertCommand, HelpListsTheCommandAndItsOptions) {
  temp_dir dir;
  const auto r = run_convert(dir, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* option :
       {"--output-dir", "--beside", "--value", "--repeated-planes", "--elements", "--block", "--values",
        "--keep-going"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
