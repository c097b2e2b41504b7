// One compressed format's decoder as decompressed_stream drives it. Private to the
// decompression code: the rest of the program sees decompressed_stream.h only.
//
// run(in, out, input_ends) decodes from `in` into `out` and tells how far it got:
//   taken, given  bytes of `in` used, bytes written to `out` (either may be 0)
//   going         nothing wrong so far; no progress at all means it needs more input
//   finished      a member (gzip, bzip2), a frame (zstd) or the whole stream (xz) is
//                 complete, its check passed and all of its bytes are given
//   damaged       the data is not a valid stream of the format, or a check failed
//   no_memory     the library could not get the memory it needed
// `input_ends` says that `in` is all the input there will be.
// next_member() makes ready for a member that follows a finished one in the same file
// (false: no memory for it).
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "record_io/decompress/compression_kind.h"

namespace record_io {

enum class codec_state { going, finished, damaged, no_memory };

struct codec_step {
  std::size_t taken = 0;
  std::size_t given = 0;
  codec_state state = codec_state::going;
};

class stream_codec {
 public:
  virtual ~stream_codec() = default;
  virtual codec_step run(std::span<const char> in, std::span<char> out, bool input_ends) = 0;
  virtual bool next_member() = 0;
};

// nullptr when the library cannot get the memory to start, or (gzip) cannot be loaded.
std::unique_ptr<stream_codec> make_gzip_codec();
std::unique_ptr<stream_codec> make_xz_codec();
std::unique_ptr<stream_codec> make_zstd_codec();
std::unique_ptr<stream_codec> make_bzip2_codec();

}  // namespace record_io
