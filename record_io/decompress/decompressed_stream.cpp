#include "record_io/decompress/decompressed_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "record_io/decompress/gzip_library.h"
#include "record_io/decompress/stream_codec.h"

namespace record_io {

namespace {

constexpr std::size_t input_piece = 1024 * 1024;

std::unique_ptr<stream_codec> make_codec(compression kind) {
  switch (kind) {
    case compression::gzip: return make_gzip_codec();
    case compression::xz: return make_xz_codec();
    case compression::zstd: return make_zstd_codec();
    case compression::bzip2: return make_bzip2_codec();
    case compression::none: break;
  }
  return nullptr;
}

}  // namespace

std::string decompressor_unavailable(compression kind) {
  if (kind != compression::gzip || gzip_library() != nullptr) return {};
  return "gzip needs ISA-L: " + gzip_library_failure();
}

decompressed_stream::decompressed_stream(compression kind, compressed_reader read, std::span<const char> first)
    : codec_(make_codec(kind)),
      read_(std::move(read)),
      input_(new char[std::max(input_piece, first.size())]),
      input_size_(std::max(input_piece, first.size())) {
  if (codec_ == nullptr) throw std::bad_alloc();
  if (!first.empty()) std::memcpy(input_.get(), first.data(), first.size());
  filled_ = first.size();
  compressed_bytes_ = first.size();
}

decompressed_stream::~decompressed_stream() = default;

decompressed_stream::piece decompressed_stream::stop(outcome what, int error) {
  stopped_ = piece{what, 0, error};
  return stopped_;
}

// Moves the undecoded bytes to the front and reads more after them; false when the
// reader failed (stopped_ set). At the end of the input, input_ended_ is set.
bool decompressed_stream::read_more() {
  if (taken_ > 0) {
    std::memmove(input_.get(), input_.get() + taken_, filled_ - taken_);
    filled_ -= taken_;
    taken_ = 0;
  }
  if (filled_ == input_size_) {
    // A codec that wants more at once than the buffer holds. This runs on the producer's
    // thread, where nothing may throw: refused memory is an outcome like any other.
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[input_size_ * 2]);
    if (bigger == nullptr) {
      stop(outcome::no_memory);
      return false;
    }
    std::memcpy(bigger.get(), input_.get(), filled_);
    input_ = std::move(bigger);
    input_size_ *= 2;
  }
  std::size_t got = 0;
  if (int error = read_(input_.get() + filled_, input_size_ - filled_, got)) {
    stop(outcome::read_failed, error);
    return false;
  }
  if (got == 0) input_ended_ = true;
  filled_ += got;
  compressed_bytes_ += got;
  return true;
}

decompressed_stream::piece decompressed_stream::next(std::span<char> into) {
  if (stopped_.what != outcome::piece) return stopped_;
  for (;;) {
    if (between_members_) {
      if (taken_ == filled_ && !input_ended_ && !read_more()) return stopped_;
      if (taken_ == filled_ && input_ended_) return stop(outcome::end);
      if (!codec_->next_member()) return stop(outcome::no_memory);
      between_members_ = false;
    }
    const std::span<const char> in(input_.get() + taken_, filled_ - taken_);
    const codec_step step = codec_->run(in, into, input_ended_);
    taken_ += step.taken;
    switch (step.state) {
      case codec_state::damaged: return stop(outcome::damaged);
      case codec_state::no_memory: return stop(outcome::no_memory);
      case codec_state::finished: between_members_ = true; break;
      case codec_state::going: break;
    }
    if (step.given > 0) return piece{outcome::piece, step.given, 0};
    if (step.taken == 0 && !between_members_) {
      // No progress: the codec needs input it does not have yet.
      if (input_ended_) return stop(outcome::cut_short);
      if (!read_more()) return stopped_;
    }
  }
}

}  // namespace record_io
