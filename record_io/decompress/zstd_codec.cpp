// zstd through libzstd: any number of frames, skippable frames passed over, a frame's
// content checksum verified when it has one.
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "record_io/decompress/stream_codec.h"

namespace record_io {

namespace {

class zstd_codec final : public stream_codec {
 public:
  explicit zstd_codec(ZSTD_DStream* stream) : stream_(stream) {}
  ~zstd_codec() override { ZSTD_freeDStream(stream_); }

  codec_step run(std::span<const char> in, std::span<char> out, bool) override {
    ZSTD_inBuffer from{in.data(), in.size(), 0};
    ZSTD_outBuffer into{out.data(), out.size(), 0};
    const std::size_t result = ZSTD_decompressStream(stream_, &into, &from);
    codec_step step;
    step.taken = from.pos;
    step.given = into.pos;
    if (ZSTD_isError(result)) {
      step.state = ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation ? codec_state::no_memory
                                                                              : codec_state::damaged;
    } else if (result == 0) {
      step.state = codec_state::finished;  // a frame complete and all of it given
    }
    return step;
  }

  bool next_member() override { return true; }  // the next frame starts by itself

 private:
  ZSTD_DStream* stream_;
};

}  // namespace

std::unique_ptr<stream_codec> make_zstd_codec() {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (stream == nullptr) return nullptr;
  std::unique_ptr<stream_codec> codec(new (std::nothrow) zstd_codec(stream));
  if (codec == nullptr) ZSTD_freeDStream(stream);
  return codec;
}

}  // namespace record_io
