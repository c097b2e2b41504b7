// xz through liblzma: concatenated streams and their padding, every check the file
// names verified.
#include <lzma.h>

#include <cstdint>
#include <new>

#include "record_io/decompress/stream_codec.h"

namespace record_io {

namespace {

class xz_codec final : public stream_codec {
 public:
  bool start() {
    return lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
  }
  ~xz_codec() override { lzma_end(&stream_); }

  codec_step run(std::span<const char> in, std::span<char> out, bool input_ends) override {
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    stream_.avail_in = in.size();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream_.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream_, input_ends ? LZMA_FINISH : LZMA_RUN);
    codec_step step;
    step.taken = in.size() - stream_.avail_in;
    step.given = out.size() - stream_.avail_out;
    switch (result) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress possible: more input is needed
        break;
      case LZMA_STREAM_END: step.state = codec_state::finished; break;
      case LZMA_MEM_ERROR:
      case LZMA_MEMLIMIT_ERROR: step.state = codec_state::no_memory; break;
      default: step.state = codec_state::damaged; break;  // format, options, data
    }
    return step;
  }

  bool next_member() override { return true; }  // concatenated streams are read in one go

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<stream_codec> make_xz_codec() {
  std::unique_ptr<xz_codec> codec(new (std::nothrow) xz_codec);
  if (codec == nullptr || !codec->start()) return nullptr;
  return codec;
}

}  // namespace record_io
