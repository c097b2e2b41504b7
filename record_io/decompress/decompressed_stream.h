// The decompressed bytes of a compressed file, handed over piece by piece: the whole
// text is never held. Free of units and of the host: the compressed bytes come from a
// reader the caller gives, so the same code serves a file, a pipe or a test's memory.
//
//   decompressed_stream s(kind, read, first)
//       kind    the format, from compression_of (compression_kind.h); not none
//       read    read(into, capacity, got) puts up to `capacity` more compressed bytes
//               at `into` and returns 0 (got = 0: the input has ended) or an errno
//       first   compressed bytes already taken from the input's start (those looked at
//               to tell the format); read goes on after them
//   s.next(into) -> what is next, and never anything after end or a failure:
//       piece        `size` decompressed bytes (1 .. into.size()) written to `into`
//       end          the input ended exactly after a complete stream: every byte has
//                    been given, every check the format has passed
//       damaged      not valid data of the format, a failed check (CRC, length, xz
//                    index), or bytes after the last member that start none
//       cut_short    the input ended inside a member, block or frame
//       read_failed  read returned `error`
//       no_memory    the library could not get its memory
//   Concatenated members (gzip, bgzip, bzip2), streams (xz) and frames (zstd) read as
//   one text: gzip "a\n" + gzip "b\n" -> "a\nb\n".
//   A piece before a failure may hold bytes of the damaged part; a caller that must
//   never see such bytes keeps nothing it converted until end.
//   s.compressed_bytes() -> compressed bytes taken so far, `first` included.
// The constructor throws std::bad_alloc when the library cannot start for lack of
// memory, or is not at hand.
//
// decompressor_unavailable(kind) -> "" when the library of `kind` is at hand, else why
//   not. gzip's library is loaded on the first call for gzip, the others are linked in:
//   gzip, libisal.so.2 absent -> "gzip needs ISA-L: libisal.so.2: cannot open shared
//   object file: No such file or directory"; xz, zstd, bzip2, none -> "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "record_io/decompress/compression_kind.h"

namespace record_io {

class stream_codec;

std::string decompressor_unavailable(compression kind);

using compressed_reader = std::function<int(char* into, std::size_t capacity, std::size_t& got)>;

class decompressed_stream {
 public:
  enum class outcome { piece, end, damaged, cut_short, read_failed, no_memory };
  struct piece {
    outcome what = outcome::end;
    std::size_t size = 0;
    int error = 0;  // read_failed: the reader's errno
  };

  decompressed_stream(compression kind, compressed_reader read, std::span<const char> first = {});
  ~decompressed_stream();
  decompressed_stream(const decompressed_stream&) = delete;
  decompressed_stream& operator=(const decompressed_stream&) = delete;

  piece next(std::span<char> into);

  std::uint64_t compressed_bytes() const { return compressed_bytes_; }

 private:
  bool read_more();
  piece stop(outcome what, int error = 0);

  std::unique_ptr<stream_codec> codec_;
  compressed_reader read_;
  std::unique_ptr<char[]> input_;  // compressed bytes input_[taken_, filled_) not yet decoded
  std::size_t input_size_ = 0;
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
  bool input_ended_ = false;
  bool between_members_ = false;  // a member finished; the next has not started
  piece stopped_{outcome::piece, 0, 0};  // end or failure, once met
  std::uint64_t compressed_bytes_ = 0;
};

}  // namespace record_io
