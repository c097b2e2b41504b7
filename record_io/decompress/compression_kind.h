// Which compressed format a stream is in, told by its first bytes only (a file's name
// plays no part).
//
// compression_of(first) looks at up to magic_bytes_needed bytes from the start:
//   1F 8B 08 ...                        -> gzip (deflate; also multi-member and bgzip)
//   FD 37 7A 58 5A 00 ...               -> xz
//   28 B5 2F FD ...                     -> zstd
//   5? 2A 4D 18 ...                     -> zstd (a file opening with a skippable frame)
//   "BZh" '1'..'9' 31 41 59 26 53 59    -> bzip2 (first block)
//   "BZh" '1'..'9' 17 72 45 38 50 90    -> bzip2 (a stream without blocks)
//   anything else, or too few bytes     -> none: "BEGIN_BLOCK", "BZh9 text", ""
// A text file whose first bytes are one of these is not a text any reader takes, so
// nothing plain is ever taken for compressed.
//
// compression_name(kind) -> "gzip", "xz", "zstd", "bzip2", "" for none.
#pragma once

#include <cstddef>
#include <span>

namespace record_io {

enum class compression { none, gzip, xz, zstd, bzip2 };

constexpr std::size_t magic_bytes_needed = 10;

compression compression_of(std::span<const char> first);

const char* compression_name(compression kind);

}  // namespace record_io
