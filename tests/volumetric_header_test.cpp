// The pieces of a cube or VASP header read without a file: number words, format
// detection, species names.
#include <gtest/gtest.h>

#include "conversion/header_words.h"
#include "conversion/input_format.h"
#include "conversion/vasp_file.h"

namespace {

using conversion::input_format;

TEST(HeaderWords, NumbersOnlyWhenTheWholeWordIsOne) {
  EXPECT_EQ(conversion::header_words("  10 0.5\tx\r"), (std::vector<std::string_view>{"10", "0.5", "x"}));
  struct real_case {
    std::string_view word;
    bool number;
    double value;
  };
  const real_case reals[] = {
      {"0.21032651859020E+001", true, 2.103265185902}, {"-.80296862896E-03", true, -0.80296862896e-3},
      {"7", true, 7.0}, {"1.5-3", true, 1.5e-3}, {"1.0/", false, 0}, {"x", false, 0}, {".", false, 0},
      {"E5", false, 0}, {"", false, 0}, {"NaN", false, 0}, {std::string_view("1.0\0", 4), false, 0},
  };
  for (const real_case& c : reals) {
    double x = -1;
    EXPECT_EQ(conversion::real_word(c.word, x), c.number) << c.word;
    if (c.number) {
      EXPECT_DOUBLE_EQ(x, c.value) << c.word;
    }
  }
  struct integer_case {
    std::string_view word;
    bool number;
    std::int64_t value;
  };
  const integer_case integers[] = {
      {"-10", true, -10}, {"+3", true, 3}, {"10.0", false, 0}, {"1e3", false, 0}, {"+", false, 0},
      {std::string_view("12\0", 3), false, 0}, {"99999999999999999999", false, 0},
  };
  for (const integer_case& c : integers) {
    std::int64_t n = -1;
    EXPECT_EQ(conversion::integer_word(c.word, n), c.number) << c.word;
    if (c.number) {
      EXPECT_EQ(n, c.value) << c.word;
    }
  }
}

TEST(InputFormat, ToldByTheFirstRecords) {
  const std::string cube_head = "title\n\n    3 0.0 0.0 0.0\n    5 0.2 0 0\n    5 0 0.2 0\n    5 0 0 0.2\n";
  struct format_case {
    std::string text;
    input_format format;
  };
  const format_case cases[] = {
      {cube_head, input_format::cube},
      {"t\n\n   -7 0.0 0.0 0.0 3\n -5 0.2 0 0\n -5 0 0.2 0\n -5 0 0 0.2\n", input_format::cube},
      {"Si\n1.0\n5.4 0 0\n0 5.4 0\n0 0 5.4\nSi\n1\n", input_format::vasp},
      {"Si\r\n 1.0 1.0 0.5\r\n5.4 0 0\r\n0 5.4 0\r\n0 0 5.4\r\n", input_format::vasp},
      {"# a comment\n\n CRYSTAL\n PRIMVEC\n", input_format::xsf},
      {"atoms\n 6 0 0 0\n", input_format::xsf},
      {"BEGIN_BLOCK_DATAGRID_3D\n", input_format::xsf},
      {"PRIMCOORD\n 1 1\n", input_format::xsf},
      // A molecule of four atoms and more: its atom records are not a cube's header.
      {"ATOMS\n 6 0 0 0\n 8 1.1 0 0\n 1 0 1 0\n 1 0 0 1\n 1 1 1 1\n", input_format::xsf},
      {" MOLECULE\n ATOMS\n 6 0 0 0\n 8 1.1 0 0\n 1 0 1 0\n 1 0 0 1\n", input_format::xsf},
      {"ANIMSTEPS 2\nATOMS 1\n 6 0 0 0\n 8 1.1 0 0\n 1 0 1 0\n 1 0 0 1\n", input_format::xsf},
      // A cube titled with a keyword among other words stays a cube.
      {"CRYSTAL density\n" + cube_head.substr(6), input_format::cube},
      {"", input_format::unknown},
      {"\x1f\x8b\x08\x08", input_format::unknown},
      {"hello\nworld\n", input_format::unknown},
      // A tar archive by the magic of its first header, POSIX and GNU, whatever it holds;
      // "ustar" elsewhere is no archive.
      {std::string("h.cube").append(251, '\0') + std::string("ustar\0" "00", 8), input_format::tar},
      {cube_head + std::string(257 - cube_head.size(), ' ') + std::string("ustar  \0", 8), input_format::tar},
      {std::string(256, '\0') + "ustar", input_format::unknown},
      {"ustar\n" + cube_head.substr(6), input_format::cube},
      // A cube whose count record holds a stray byte is no cube.
      {"t\n\n    3 0.0 0.0 0.0\n    5 0.2 0 0\n    5 0 0.2 0\n    5x 0 0 0.2\n", input_format::unknown},
  };
  for (const format_case& c : cases) EXPECT_EQ(conversion::format_of_text(c.text), c.format) << c.text;
}

TEST(VaspSpecies, ElementOfTheLeadingLetters) {
  struct species_case {
    std::string_view word;
    bool element;
    std::int32_t z;
  };
  const species_case cases[] = {
      {"Mg_pv/f474ac0d", true, 12}, {"Si/79d9987ad87", true, 14}, {"O1", true, 8}, {"Si", true, 14},
      {"H_h", true, 1}, {"Xx", false, 0}, {"_pv", false, 0}, {"", false, 0},
  };
  for (const species_case& c : cases) {
    std::int32_t z = -1;
    EXPECT_EQ(conversion::element_of_species(c.word, z), c.element) << c.word;
    if (c.element) {
      EXPECT_EQ(z, c.z) << c.word;
    }
  }
}

}  // namespace
