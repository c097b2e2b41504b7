// `rhogridmapper convert` on compressed inputs: each compressor's file gives the plain
// file's outputs, byte for byte; damaged or cut-short data ends the run naming the file,
// with no grid written from it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "compressed_files.h"
#include "convert_support.h"

namespace {

using convert_support::run_convert;
using test_support::compressed_with;
using test_support::read_file;
using test_support::temp_dir;
using test_support::volumetric_corpus;
using test_support::write_file;

// The outputs of one conversion, with the input's name taken out of the console text.
struct outputs {
  int exit_code;
  std::string console, atoms, grid, err;
};

// Converts the file `name` holding `bytes` in a directory of its own; its outputs
// are <stem>.in and <stem>.data.
outputs convert_bytes(const std::string& name, const std::string& bytes, const std::string& stem) {
  temp_dir dir;
  write_file(dir.file(name), bytes);
  const test_support::run_result r = run_convert(dir, {name});
  std::string console = r.out;
  if (const std::size_t at = console.find("open  " + name); at != std::string::npos) {
    console.erase(at + 6, name.size());
  }
  const auto file = [&](const char* ending) {
    return std::filesystem::exists(dir.file(stem + ending)) ? read_file(dir.file(stem + ending)) : "(none)";
  };
  return {r.exit_code, console, file(".in"), file(".data"), r.err};
}

void expect_same_outputs(const outputs& packed, const outputs& plain, const std::string& what) {
  EXPECT_EQ(packed.exit_code, 0) << what << "\n" << packed.err;
  EXPECT_EQ(packed.err, plain.err) << what;
  EXPECT_TRUE(packed.console == plain.console) << what << "\n" << packed.console;
  EXPECT_TRUE(packed.atoms == plain.atoms) << what;
  EXPECT_TRUE(packed.grid == plain.grid) << what;
}

// gzip members of about `pieces` equal parts of `text`, one after the other.
std::string gzip_members(const std::string& text, std::size_t pieces) {
  std::string members;
  const std::size_t part = text.size() / pieces + 1;
  for (std::size_t at = 0; at < text.size(); at += part) members += compressed_with("gzip -c -n", text.substr(at, part));
  return members;
}

}  // namespace

TEST(ConvertCompressed, CorpusGzipGivesTheOutputsOfItsText) {
  const std::string packed = volumetric_corpus + "/pymatgen_CHGCAR.nospin.gz";
  if (!std::filesystem::exists(packed)) GTEST_SKIP() << "no corpus beside the project";
  const std::string text = compressed_with("gzip -dc", read_file(packed));
  ASSERT_GT(text.size(), 100000u);
  const outputs plain = convert_bytes("pymatgen_CHGCAR.nospin", text, "pymatgen_CHGCAR.nospin");
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  expect_same_outputs(convert_bytes("pymatgen_CHGCAR.nospin.gz", read_file(packed), "pymatgen_CHGCAR.nospin"), plain,
                      "corpus gzip");
}

// Every compressor on an XSF, a cube and a CHGCAR; gzip also as several members, as
// bgzip and parallel compressors write it.
TEST(ConvertCompressed, EveryCompressorGivesThePlainFilesOutputs) {
  if (!std::filesystem::exists(volumetric_corpus)) GTEST_SKIP() << "no corpus beside the project";
  const struct {
    std::string path, stem, ending;
  } inputs[] = {
      {std::string(RGM_SOURCE_DIR) + "/examples/si.xsf", "si", ".xsf"},
      {volumetric_corpus + "/cp2k_elec.cube", "cp2k_elec", ".cube"},
      {volumetric_corpus + "/critic2_017_cube_files.CHGCAR", "critic2_017_cube_files.CHGCAR", ""},
  };
  const struct {
    const char* suffix;
    std::function<std::string(const std::string&)> pack;
  } packings[] = {
      {".gz", [](const std::string& t) { return compressed_with("gzip -c -n -6", t); }},
      {".gz", [](const std::string& t) { return compressed_with("igzip -c -n", t); }},
      {".gz", [](const std::string& t) { return gzip_members(t, 3); }},
      {".gz", [](const std::string& t) { return compressed_with("gzip -c -n", "") + compressed_with("gzip -c -n", t); }},
      {".xz", [](const std::string& t) { return compressed_with("xz -c -6", t); }},
      {".xz", [](const std::string& t) { return compressed_with("xz -c", t.substr(0, 5000)) + compressed_with("xz -c", t.substr(5000)); }},
      {".zst", [](const std::string& t) { return compressed_with("zstd -q -c -3", t); }},
      {".zst", [](const std::string& t) { return compressed_with("zstd -q -c", t.substr(0, 5000)) + compressed_with("zstd -q -c", t.substr(5000)); }},
      {".bz2", [](const std::string& t) { return compressed_with("bzip2 -c -9", t); }},
      {".bz2", [](const std::string& t) { return compressed_with("bzip2 -c -1", t.substr(0, 5000)) + compressed_with("bzip2 -c", t.substr(5000)); }},
      // The name says nothing: the first bytes tell.
      {"", [](const std::string& t) { return compressed_with("zstd -q -c", t); }},
  };
  for (const auto& in : inputs) {
    const std::string text = read_file(in.path);
    const outputs plain = convert_bytes(in.stem + in.ending, text, in.stem);
    ASSERT_EQ(plain.exit_code, 0) << in.path << plain.err;
    for (std::size_t k = 0; k < std::size(packings); ++k) {
      const std::string packed = packings[k].pack(text);
      ASSERT_FALSE(packed.empty());
      expect_same_outputs(convert_bytes(in.stem + in.ending + packings[k].suffix, packed, in.stem), plain,
                          in.stem + " packing " + std::to_string(k));
    }
  }
}

// A cut or a changed byte anywhere in the stream: the report names the file and what
// is wrong, and no grid values are written from it. The plain text is long enough that
// the values are read in many windows.
TEST(ConvertCompressed, DamagedOrCutShortStreamsAreReported) {
  const std::string corpus = volumetric_corpus + "/chargemol_nacl_CHGCAR";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus beside the project";
  const std::string text = read_file(corpus);
  const struct {
    const char* name;
    const char* command;
  } tools[] = {
      {"in.gz", "gzip -c -n"}, {"in.xz", "xz -c"}, {"in.zst", "zstd -q -c"}, {"in.bz2", "bzip2 -c"}};
  for (const auto& tool : tools) {
    const std::string packed = compressed_with(tool.command, text);
    ASSERT_FALSE(packed.empty()) << tool.command;
    const std::size_t n = packed.size();
    struct damage {
      std::string what, bytes, report;
    };
    std::vector<damage> cases;
    for (std::size_t at : {std::size_t{40}, n / 3, n / 2, n - 40, n - 1}) {
      cases.push_back({"cut at " + std::to_string(at), packed.substr(0, at), "cut short"});
    }
    for (std::size_t at : {n / 4, n / 2, 3 * n / 4, n - 2}) {
      std::string changed = packed;
      changed[at] = static_cast<char>(changed[at] ^ 0x5a);
      cases.push_back({"byte changed at " + std::to_string(at), changed, "damaged"});
    }
    for (const damage& d : cases) {
      const outputs r = convert_bytes(tool.name, d.bytes, "in");
      const std::string what = std::string(tool.name) + ", " + d.what;
      EXPECT_EQ(r.exit_code, 255) << what;
      const std::string report = "? RECORDIO Runtime Error:\n? " + std::string(tool.name) + ": compressed data " + d.report;
      EXPECT_EQ(r.err.substr(0, report.size()), report) << what << "\n" << r.err;
      EXPECT_NE(r.err.find("(UNIT=10,...\n"), std::string::npos) << what << "\n" << r.err;
      EXPECT_EQ(r.grid, "(none)") << what;
    }
  }
}

// Text that fails to read in a stream that is damaged behind it: the damage is what
// is reported, since the text may be made of damaged bytes; in a sound stream the
// text's own failure stands.
TEST(ConvertCompressed, DamageBehindAFailedReadIsReported) {
  // Longer than the input window, so that the word is read long before the stream's end.
  std::string xsf = "CRYSTAL\nPRIMVEC\n 5 0 0\n 0 5 0\n 0 0 5\nPRIMCOORD\n 1 1\n14 0 0 0\n"
                    "BEGIN_BLOCK_DATAGRID_3D\n d\n DATAGRID_3D_D\n 90 90 90\n 0 0 0\n 5 0 0\n 0 5 0\n 0 0 5\n"
                    " 1.0 2.0 garbage\n";
  for (int i = 0; i < 90 * 90 * 90; ++i) xsf += (i % 6 == 5) ? " 1.234567E-01\n" : " 1.234567E-01";
  xsf += "\nEND_DATAGRID_3D\nEND_BLOCK_DATAGRID_3D\n";
  const std::string sound = compressed_with("gzip -c -n", xsf);
  std::string bad_check = sound;
  bad_check[sound.size() - 8] = static_cast<char>(bad_check[sound.size() - 8] ^ 0x01);  // the CRC-32
  const struct {
    const char* what;
    std::string bytes, message, place;  // place: the start of the context line, when checked
  } cases[] = {
      // The text's offsets are not the file's: the place has no line number.
      {"sound stream", sound, "Illegal character in numeric input", "  in si.xsf.gz, column 10:  1.0 2.0 garbage\n"},
      {"CRC wrong", bad_check, "si.xsf.gz: compressed data damaged", ""},
      {"cut short", sound.substr(0, sound.size() - 3), "si.xsf.gz: compressed data cut short", ""},
  };
  for (const auto& c : cases) {
    const outputs r = convert_bytes("si.xsf.gz", c.bytes, "si");
    EXPECT_EQ(r.exit_code, 255) << c.what;
    const std::string report = "? RECORDIO Runtime Error:\n? " + c.message + "\n? READ(UNIT=10,...\n" + c.place;
    EXPECT_EQ(r.err.substr(0, report.size()), report) << c.what << "\n" << r.err;
    EXPECT_EQ(r.grid, "(none)") << c.what;
  }
}

TEST(ConvertCompressed, CompressedTextNoFormatReadsIsRefused) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"notes.gz", compressed_with("gzip -c -n", "just some notes\nnothing more\n")},
      {"empty.xz", compressed_with("xz -c", "")},
      // Compressed twice: the text of the outer stream is another compressed file.
      {"twice.zst", compressed_with("zstd -q -c", compressed_with("gzip -c -n", "CRYSTAL\nPRIMVEC\n"))},
  };
  for (const auto& c : cases) {
    const outputs r = convert_bytes(c.name, c.bytes, "x");
    EXPECT_EQ(r.exit_code, 255) << c.name;
    const std::string report = "? RECORDIO Runtime Error:\n? Not an XSF, cube or VASP file\n? READ(UNIT=10,...\n";
    EXPECT_EQ(r.err.substr(0, report.size()), report) << c.name;
    EXPECT_EQ(r.grid, "(none)") << c.name;
  }
}

TEST(ConvertCompressed, StemDropsTheCompressionEnding) {
  const std::string xsf = read_file(std::string(RGM_SOURCE_DIR) + "/examples/si.xsf");
  const std::string gz = compressed_with("gzip -c -n", xsf);
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"CHGCAR.gz", "CHGCAR"}, {"si.xsf.gz", "si"}, {"si.xsf.bz2", "si"}, {"a.cube.xz", "a"},
      {"b.zst", "b"}, {".gz", ".gz"}, {"c.gz.xsf", "c.gz"}, {"d.tar.gz", "d.tar"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    write_file(dir.file(c.name), gz);
    const auto r = run_convert(dir, {c.name});
    EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string(c.stem) + ".data"))) << c.name;
  }
  // The same stem from a plain and a compressed file is refused before anything is written.
  temp_dir dir;
  write_file(dir.file("si.xsf"), xsf);
  write_file(dir.file("si.xsf.gz"), gz);
  const auto r = run_convert(dir, {"si.xsf", "si.xsf.gz"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err.substr(0, 50), "? rhogridmapper: 'si.xsf' and 'si.xsf.gz' would bo");
  EXPECT_FALSE(std::filesystem::exists(dir.file("si.in")));
}

// gzip's library is loaded on the first gzip input, not at the program's start: with a
// broken library first on the search path, every other input converts, and a gzip input
// ends the run naming the file and what the loader says (or that the C library the
// library brings is not the program's own).
TEST(ConvertCompressed, UnloadableGzipLibraryFailsOnlyGzipInputs) {
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
  const std::string xsf = read_file(std::string(RGM_SOURCE_DIR) + "/examples/si.xsf");
  const struct {
    const char* what;
    std::string library;  // the bytes of the fake library, or a link to a real one
    bool link;
    const char* says;     // in the loader's text
  } libraries[] = {
      {"not a shared object", "not a library\n", false, "libisal.so.2: "},
      {"a library without its functions", libc.dli_fname, true, "undefined symbol: isal_"},
      {"a C library of another release", RGM_OTHER_LIBC_ISAL, true,
       "the system's C library is 0.1, the program was built with "},
  };
  for (const auto& l : libraries) {
    temp_dir dir;
    std::filesystem::create_directory(dir.file("lib"));
    if (l.link) {
      std::filesystem::create_symlink(l.library, dir.file("lib/libisal.so.2"));
    } else {
      write_file(dir.file("lib/libisal.so.2"), l.library);
    }
    const std::vector<std::string> environment{"LD_LIBRARY_PATH=" + dir.file("lib")};
    write_file(dir.file("plain.xsf"), xsf);
    write_file(dir.file("packed.xsf.xz"), compressed_with("xz -c", xsf));
    write_file(dir.file("si.xsf.gz"), compressed_with("gzip -c -n", xsf));

    const auto others = run_convert(dir, {"plain.xsf", "packed.xsf.xz"}, environment);
    EXPECT_EQ(others.exit_code, 0) << l.what << "\n" << others.err;
    EXPECT_EQ(read_file(dir.file("plain.data")), read_file(dir.file("packed.data"))) << l.what;

    const auto gzip = run_convert(dir, {"si.xsf.gz"}, environment);
    EXPECT_EQ(gzip.exit_code, 255) << l.what;
    const std::string report = "? RECORDIO Runtime Error:\n? si.xsf.gz: gzip needs ISA-L: ";
    EXPECT_EQ(gzip.err.substr(0, report.size()), report) << l.what << "\n" << gzip.err;
    const std::size_t line_end = gzip.err.find('\n', report.size());
    EXPECT_NE(gzip.err.substr(0, line_end).find(l.says), std::string::npos) << l.what << "\n" << gzip.err;
    EXPECT_EQ(gzip.err.substr(line_end + 1, 20), "? READ(UNIT=10,...\n ") << l.what << "\n" << gzip.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("si.in"))) << l.what;
    EXPECT_FALSE(std::filesystem::exists(dir.file("si.data"))) << l.what;
  }
}
