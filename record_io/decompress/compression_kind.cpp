/*
 * Tells a stream's compression from its first bytes by testing fixed magic sequences in turn, and
 * gives each kind its name. Every test goes through starts_with, so a span shorter than a magic
 * falls through to none instead of reading past its end.
 */
#include "record_io/decompress/compression_kind.h"

#include <cstring>

namespace record_io {

namespace {

// True when bytes holds the n bytes of magic at offset at; with at 1 and n 3 it needs at least 4
// bytes.
bool starts_with(std::span<const char> bytes, const unsigned char* magic, std::size_t n, std::size_t at = 0) {
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

}  // namespace

compression compression_of(std::span<const char> first) {
  static constexpr unsigned char gzip[] = {0x1F, 0x8B, 0x08};
  static constexpr unsigned char xz[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  static constexpr unsigned char zstd[] = {0x28, 0xB5, 0x2F, 0xFD};
  static constexpr unsigned char skippable[] = {0x2A, 0x4D, 0x18};  // after 0x50 ... 0x5F
  static constexpr unsigned char bzip2[] = {'B', 'Z', 'h'};
  static constexpr unsigned char bzip2_block[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static constexpr unsigned char bzip2_empty[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

  if (starts_with(first, gzip, sizeof gzip)) return compression::gzip;
  if (starts_with(first, xz, sizeof xz)) return compression::xz;
  if (starts_with(first, zstd, sizeof zstd)) return compression::zstd;
  // A skippable frame's first byte is anything from 0x50 to 0x5F, so only its high four bits are
  // tested before the fixed three bytes at offset 1.
  if (first.size() >= 4 && (static_cast<unsigned char>(first[0]) & 0xF0) == 0x50 &&
      starts_with(first, skippable, sizeof skippable, 1)) {
    return compression::zstd;
  }
  // Both the block-size digit and a block or end marker must follow "BZh", so "BZh9 text" stays
  // none; the longest test reads 4 + 6 = 10 bytes.
  if (starts_with(first, bzip2, sizeof bzip2) && first.size() >= 4 && first[3] >= '1' && first[3] <= '9' &&
      (starts_with(first, bzip2_block, sizeof bzip2_block, 4) ||
       starts_with(first, bzip2_empty, sizeof bzip2_empty, 4))) {
    return compression::bzip2;
  }
  return compression::none;
}

const char* compression_name(compression kind) {
  switch (kind) {
    case compression::gzip: return "gzip";
    case compression::xz: return "xz";
    case compression::zstd: return "zstd";
    case compression::bzip2: return "bzip2";
    case compression::none: break;
  }
  return "";
}

}  // namespace record_io
