// gzip through the inflater of ISA-L (igzip): header, deflate data and the CRC-32 and
// length trailer of each member. The header is read on its own first, with no field of
// it kept: the inflater reading a header that comes in several pieces (a name after the
// first ten bytes) looks at fields it never set. The library is loaded when the first
// gzip codec is made (gzip_library.h).
#include <algorithm>
#include <cstdint>
#include <new>

#include "record_io/decompress/gzip_library.h"
#include "record_io/decompress/stream_codec.h"

namespace record_io {

namespace {

constexpr std::size_t most_at_once = std::size_t{1} << 30;  // the library counts in 32 bits

class gzip_codec final : public stream_codec {
 public:
  explicit gzip_codec(const gzip_functions& isal) : isal_(isal) { start(); }

  codec_step run(std::span<const char> in, std::span<char> out, bool) override {
    inflate_state& s = *state_;
    const std::size_t in_size = std::min(in.size(), most_at_once);
    const std::size_t out_size = std::min(out.size(), most_at_once);
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<std::uint32_t>(in_size);
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = static_cast<std::uint32_t>(out_size);
    codec_step step;
    if (!header_read_) {
      const int header = isal_.read_gzip_header(&s, &header_);
      if (header == ISAL_DECOMP_OK) {
        header_read_ = true;
      } else {
        step.taken = in_size - s.avail_in;
        if (header != ISAL_END_INPUT) step.state = codec_state::damaged;  // wrapper, method, header CRC
        return step;
      }
    }
    const int result = isal_.inflate(&s);
    step.taken = in_size - s.avail_in;
    step.given = out_size - s.avail_out;
    if (result != ISAL_DECOMP_OK) {
      step.state = codec_state::damaged;  // a bad block, symbol, distance, header or check
    } else if (s.block_state == ISAL_BLOCK_FINISH) {
      step.state = codec_state::finished;
    }
    return step;
  }

  bool next_member() override {
    start();
    return true;
  }

 private:
  void start() {
    isal_.inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR_VER;  // the trailer checked after the data
    isal_.gzip_header_init(&header_);         // no buffers: the name, comment, extra passed over
    header_read_ = false;
  }

  const gzip_functions& isal_;
  // The state holds the history window and its tables: tens of kilobytes, on the heap.
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
  isal_gzip_header header_{};
  bool header_read_ = false;
};

}  // namespace

std::unique_ptr<stream_codec> make_gzip_codec() {
  const gzip_functions* isal = gzip_library();
  if (isal == nullptr) return nullptr;
  return std::unique_ptr<stream_codec>(new (std::nothrow) gzip_codec(*isal));
}

}  // namespace record_io
