// Decompression on its own: the format told by the first bytes, each format's stream
// decompressed to exactly the plain bytes whatever the sizes of the pieces going in and
// out, members and frames one after another, and damaged or cut-short data reported,
// never passed on as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "compressed_files.h"
#include "record_io/decompress/compression_kind.h"
#include "record_io/decompress/decompressed_stream.h"
#include "test_support.h"

using namespace record_io;
using test_support::compressed_with;
using test_support::compressors;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::volumetric_corpus;
using outcome = decompressed_stream::outcome;

namespace {

struct decoded {
  std::string text;
  outcome how = outcome::piece;
  int error = 0;
};

// Decompresses `packed` read `in_piece` bytes at a time into pieces of `out_piece`;
// the first `first` bytes are handed over as already taken.
decoded decompress(const std::string& packed, std::size_t in_piece = 1 << 16, std::size_t out_piece = 1 << 16,
                   std::size_t first = magic_bytes_needed, compression kind = compression::none) {
  first = std::min(first, packed.size());
  std::size_t at = first;
  decompressed_stream stream(
      kind != compression::none ? kind : compression_of({packed.data(), packed.size()}),
      [&](char* into, std::size_t capacity, std::size_t& got) {
        got = std::min({capacity, in_piece, packed.size() - at});
        std::copy_n(packed.data() + at, got, into);
        at += got;
        return 0;
      },
      {packed.data(), first});
  decoded d;
  std::string piece(out_piece, '\0');
  for (;;) {
    const decompressed_stream::piece p = stream.next({piece.data(), piece.size()});
    if (p.what != outcome::piece) {
      d.how = p.what;
      d.error = p.error;
      EXPECT_EQ(stream.next({piece.data(), piece.size()}).what, p.what) << "a stop stays";
      return d;
    }
    EXPECT_GT(p.size, 0u);
    EXPECT_LE(p.size, piece.size());
    d.text.append(piece, 0, p.size);
  }
}

// The offsets a cut or a changed byte is tried at: every one of the first and last 64
// bytes (headers, trailers, checks), every 41st between (the coded data, alike all
// through; each try costs a decoder's start, megabytes for xz).
bool offset_tried(std::size_t at, std::size_t size) { return at < 64 || at + 64 >= size || at % 41 == 0; }

const std::string example_xsf = read_file(std::string(RGM_SOURCE_DIR) + "/examples/si.xsf");
const std::string corpus_cube = read_file(volumetric_corpus + "/cp2k_elec.cube");
const std::string corpus_chgcar = read_file(volumetric_corpus + "/critic2_017_cube_files.CHGCAR");

}  // namespace

TEST(CompressionKind, ToldByTheFirstBytes) {
  struct row {
    std::string bytes;
    compression kind;
  } rows[] = {
      {hex_bytes("1F 8B 08 00 00 00 00 00 00 03"), compression::gzip},
      {hex_bytes("1F 8B 07 00"), compression::none},  // a method other than deflate
      {hex_bytes("FD 37 7A 58 5A 00 00 04"), compression::xz},
      {hex_bytes("FD 37 7A 58 5A 01"), compression::none},
      {hex_bytes("28 B5 2F FD 24 00"), compression::zstd},
      {hex_bytes("50 2A 4D 18 04 00 00 00"), compression::zstd},  // a skippable frame first
      {hex_bytes("5F 2A 4D 18"), compression::zstd},
      {hex_bytes("60 2A 4D 18"), compression::none},
      {"BZh9" + hex_bytes("31 41 59 26 53 59"), compression::bzip2},
      {"BZh1" + hex_bytes("17 72 45 38 50 90"), compression::bzip2},  // no block at all
      {"BZh9 is not a stream", compression::none},
      {"BZh0" + hex_bytes("31 41 59 26 53 59"), compression::none},
      {"BEGIN_BLOCK_DATAGRID_3D", compression::none},
      {hex_bytes("1F 8B"), compression::none},  // too short to tell
      {"", compression::none},
  };
  for (const row& r : rows) {
    EXPECT_EQ(compression_of({r.bytes.data(), r.bytes.size()}), r.kind) << r.bytes;
  }
  for (const auto& c : compressors) {
    EXPECT_NE(compression_of(std::string_view(compressed_with(c.command, "x\n"))), compression::none) << c.name;
  }
  EXPECT_STREQ(compression_name(compression::zstd), "zstd");
}

TEST(DecompressedStream, EachCompressorGivesThePlainBytes) {
  for (const std::string* plain : {&example_xsf, &corpus_cube, &corpus_chgcar}) {
    ASSERT_FALSE(plain->empty());
    for (const auto& c : compressors) {
      const std::string packed = compressed_with(c.command, *plain);
      ASSERT_FALSE(packed.empty()) << c.command;
      // Pieces of every size in and out, down to single bytes, meet every boundary.
      struct sizes {
        std::size_t in, out, first;
      } cases[] = {{1 << 16, 1 << 16, magic_bytes_needed}, {1, 1 << 20, 1}, {1 << 20, 1, magic_bytes_needed},
                   {7, 13, 0}};
      for (const sizes& s : cases) {
        if ((s.in == 1 || s.out == 1) && plain->size() > 200000) continue;  // the cube byte by byte is slow
        const decoded d = decompress(packed, s.in, s.out, s.first);
        EXPECT_EQ(d.how, outcome::end) << c.name << " in " << s.in << " out " << s.out;
        EXPECT_TRUE(d.text == *plain) << c.name << " in " << s.in << " out " << s.out;
      }
    }
  }
}

TEST(DecompressedStream, CorpusFileGivesTheBytesGzipGives) {
  const std::string packed = read_file(volumetric_corpus + "/pymatgen_CHGCAR.nospin.gz");
  test_support::temp_dir dir;
  const std::string command =
      "gzip -dc < '" + volumetric_corpus + "/pymatgen_CHGCAR.nospin.gz' > '" + dir.file("plain") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string plain = read_file(dir.file("plain"));
  ASSERT_GT(plain.size(), packed.size());
  const decoded d = decompress(packed);
  EXPECT_EQ(d.how, outcome::end);
  EXPECT_TRUE(d.text == plain);
}

// Members, streams and frames one after another read as one text.
TEST(DecompressedStream, MembersInARow) {
  const std::string a = "1.0 2.0\n", b = "3.0\n", c(300000, 'x');
  // bgzip: members whose header carries an extra field, and an empty member to end.
  auto bgzf_member = [](const std::string& text) {
    std::string m = compressed_with("gzip -c -n", text);
    m[3] = static_cast<char>(m[3] | 0x04);                   // FEXTRA
    return m.substr(0, 10) + hex_bytes("06 00 42 43 02 00 00 00") + m.substr(10);
  };
  // A header with a file name and a comment, split over reads after its first ten bytes.
  auto named_member = [](const std::string& text) {
    std::string m = compressed_with("gzip -c -n", text);
    m[3] = static_cast<char>(m[3] | 0x08 | 0x10);  // FNAME, FCOMMENT
    return m.substr(0, 10) + std::string("CHGCAR\0made by a test\0", 22) + m.substr(10);
  };
  const std::string skippable = hex_bytes("50 2A 4D 18 03 00 00 00 61 62 63");
  struct row {
    const char* what;
    std::string packed, plain;
  } rows[] = {
      {"gzip", compressed_with("gzip -c -n", a) + compressed_with("gzip -c -n", b) + compressed_with("gzip -c", c),
       a + b + c},
      {"gzip, an empty member between", compressed_with("gzip -c", a) + compressed_with("gzip -c", "") +
                                            compressed_with("gzip -c", b), a + b},
      {"gzip, named", named_member(a) + named_member(c), a + c},
      {"bgzip", bgzf_member(a) + bgzf_member(c) + bgzf_member(""), a + c},
      {"xz", compressed_with("xz -c", a) + compressed_with("xz -c", b), a + b},
      {"xz with stream padding", compressed_with("xz -c", a) + std::string(8, '\0') + compressed_with("xz -c", b),
       a + b},
      {"zstd", compressed_with("zstd -q -c", a) + skippable + compressed_with("zstd -q -c", c), a + c},
      {"zstd, a skippable frame first", skippable + compressed_with("zstd -q -c", b), b},
      {"bzip2", compressed_with("bzip2 -c", c) + compressed_with("bzip2 -c", b), c + b},
  };
  for (const row& r : rows) {
    for (std::size_t in : {std::size_t{1} << 16, std::size_t{3}}) {
      const decoded d = decompress(r.packed, in);
      EXPECT_EQ(d.how, outcome::end) << r.what << " in " << in;
      EXPECT_TRUE(d.text == r.plain) << r.what << " in " << in;
    }
  }
}

// Cut at the tried offsets: the input ends inside the stream, and that is what is reported
// (an offset between two members is a complete file).
TEST(DecompressedStream, CutShortAtManyOffsets) {
  for (const auto& c : compressors) {
    const std::string packed = compressed_with(c.command, example_xsf);
    for (std::size_t size = 1; size < packed.size(); ++size) {
      if (!offset_tried(size, packed.size())) continue;
      const decoded d = decompress(packed.substr(0, size), 1 << 16, 1 << 16, 4, compression_of(std::string_view(packed)));
      ASSERT_EQ(d.how, outcome::cut_short) << c.name << " cut to " << size << " of " << packed.size();
      ASSERT_TRUE(example_xsf.starts_with(d.text)) << c.name << " cut to " << size;
    }
  }
}

// One byte changed at the tried offsets: either reported as damaged, or a change the format
// does not guard (a gzip header's time stamp or flags of no meaning) that leaves the
// text exactly as it was. Never other text with an end.
TEST(DecompressedStream, DamagedAtManyOffsets) {
  for (const auto& c : compressors) {
    const std::string packed = compressed_with(c.command, example_xsf);
    std::size_t damaged = 0;
    std::size_t tried = 0;
    for (std::size_t at = 0; at < packed.size(); ++at) {
      if (!offset_tried(at, packed.size())) continue;
      ++tried;
      std::string changed = packed;
      changed[at] = static_cast<char>(changed[at] ^ (at % 2 == 0 ? 0x01 : 0x40));
      if (compression_of(std::string_view(changed)) == compression::none) continue;  // no longer that format
      const decoded d = decompress(changed);
      if (d.how == outcome::end) {
        ASSERT_TRUE(d.text == example_xsf) << c.name << " changed at " << at;
      } else {
        ASSERT_TRUE(d.how == outcome::damaged || d.how == outcome::cut_short) << c.name << " changed at " << at;
        damaged += d.how == outcome::damaged;
      }
    }
    // Past the headers, every change is found.
    EXPECT_GT(damaged, tried * 9 / 10) << c.name;
  }
}

TEST(DecompressedStream, BytesAfterTheLastMemberAreDamage) {
  for (const auto& c : compressors) {
    const decoded d = decompress(compressed_with(c.command, "1 2 3\n") + "trailing text\n");
    EXPECT_EQ(d.how, outcome::damaged) << c.name;
  }
}

TEST(DecompressedStream, AReadFailureIsPassedOn) {
  const std::string packed = compressed_with("gzip -c", corpus_cube);
  std::size_t at = 0;
  decompressed_stream stream(compression::gzip, [&](char* into, std::size_t capacity, std::size_t& got) {
    if (at >= 1000) return EIO;
    got = std::min<std::size_t>(capacity, 1000);
    std::copy_n(packed.data(), got, into);
    at += got;
    return 0;
  });
  std::string piece(1 << 20, '\0');
  decompressed_stream::piece p;
  while ((p = stream.next({piece.data(), piece.size()})).what == outcome::piece) {
  }
  EXPECT_EQ(p.what, outcome::read_failed);
  EXPECT_EQ(p.error, EIO);
  EXPECT_EQ(stream.compressed_bytes(), 1000u);
}
