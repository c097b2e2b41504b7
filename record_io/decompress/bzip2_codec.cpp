// bzip2 through libbz2: concatenated streams, each block's and each stream's CRC
// verified.
#include <bzlib.h>

#include <algorithm>
#include <new>

#include "record_io/decompress/stream_codec.h"

namespace record_io {

namespace {

// Inputs and outputs larger than this are handed to libbz2 a piece at a time so their sizes fit
// its unsigned counters; run reports only what it took and gave, and the caller calls again for
// the rest.
constexpr std::size_t most_at_once = std::size_t{1} << 30;  // the library counts in 32 bits

class bzip2_codec final : public stream_codec {
 public:
  bool start() {
    stream_ = bz_stream{};
    // The zeroed stream lets libbz2 use its own allocator; started_ records success so the
    // destructor and next_member end only a stream that was begun.
    started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    return started_;
  }
  ~bzip2_codec() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }

  codec_step run(std::span<const char> in, std::span<char> out, bool) override {
    const std::size_t in_size = std::min(in.size(), most_at_once);
    const std::size_t out_size = std::min(out.size(), most_at_once);
    stream_.next_in = const_cast<char*>(in.data());
    stream_.avail_in = static_cast<unsigned>(in_size);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<unsigned>(out_size);
    const int result = BZ2_bzDecompress(&stream_);
    codec_step step;
    // Taken and given come from what libbz2 left unused: 100 bytes offered with avail_in 40
    // afterwards means 60 taken.
    step.taken = in_size - stream_.avail_in;
    step.given = out_size - stream_.avail_out;
    switch (result) {
      case BZ_OK: break;
      case BZ_STREAM_END: step.state = codec_state::finished; break;
      case BZ_MEM_ERROR: step.state = codec_state::no_memory; break;
      default: step.state = codec_state::damaged; break;  // data, magic, parameters
    }
    return step;
  }

  // Each concatenated bzip2 stream needs a fresh decompressor, so the finished one is ended and a
  // new one begun; false means it could not start.
  bool next_member() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
    return start();
  }

 private:
  bz_stream stream_{};
  bool started_ = false;
};

}  // namespace

std::unique_ptr<stream_codec> make_bzip2_codec() {
  // A nothrow allocation or a failed start both return nullptr rather than throwing.
  std::unique_ptr<bzip2_codec> codec(new (std::nothrow) bzip2_codec);
  if (codec == nullptr || !codec->start()) return nullptr;
  return codec;
}

}  // namespace record_io
