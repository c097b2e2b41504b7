// Yardstick: the fastest plain way to get a density grid into memory on one thread.
//
//   fast_float_reader FILE.xsf
//
// Skips records until one whose first word contains DATAGRID_3D, reads the three counts
// and the four vector records after it, then parses N1*N2*N3 values with fast_float into one
// array, reading the file in 1 MiB blocks. No conversion, no output file: the parse alone.
// Prints "values=<count> sum=<sum in file order>" so the result can be checked against the
// other reader; exits 1 on anything that is not a plain value or on a short grid.
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "fast_float_reader: %s\n", what);
  std::exit(1);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// Block reader: [pos, end) holds unread bytes; refill keeps them and appends the next block.
class block_reader {
 public:
  explicit block_reader(int fd) : fd_(fd), buf_(block_ * 2) {}

  // Next line without its line end; false at end of file.
  bool line(std::string_view& out) {
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(pos_, '\n', end_ - pos_));
      if (nl) {
        out = std::string_view(pos_, nl - pos_);
        pos_ = nl + 1;
        return true;
      }
      if (!refill()) {
        if (pos_ == end_) return false;
        out = std::string_view(pos_, end_ - pos_);
        pos_ = end_;
        return true;
      }
    }
  }

  // Parses up to count values into out; returns how many it got.
  std::size_t values(double* out, std::size_t count) {
    std::size_t got = 0;
    for (;;) {
      // Only tokens that end before the last separator of the buffer are complete.
      const char* limit = end_;
      if (!eof_) {
        while (limit > pos_ && !is_blank(limit[-1])) --limit;
      }
      const char* p = pos_;
      while (got < count) {
        while (p < limit && is_blank(*p)) ++p;
        if (p >= limit) break;
        auto r = fast_float::from_chars(p, limit, out[got]);
        if (r.ec != std::errc()) die("a grid value is not a plain number");
        p = r.ptr;
        ++got;
      }
      pos_ = p;
      if (got == count) return got;
      if (!refill()) return got;
    }
  }

 private:
  bool refill() {
    if (eof_) return false;
    std::size_t keep = end_ - pos_;
    if (keep + block_ > buf_.size()) buf_.resize(keep + block_);
    std::memmove(buf_.data(), pos_, keep);
    pos_ = buf_.data();
    end_ = pos_ + keep;
    ssize_t n;
    do {
      n = read(fd_, buf_.data() + keep, block_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) die("read failed");
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += n;
    return true;
  }

  static constexpr std::size_t block_ = 1 << 20;
  int fd_;
  std::vector<char> buf_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
};

std::string_view first_word(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  std::size_t e = b;
  while (e < s.size() && s[e] != ' ' && s[e] != '\t' && s[e] != ',' && s[e] != '/' && s[e] != '\r')
    ++e;
  return s.substr(b, e - b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fast_float_reader FILE.xsf\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) die("cannot open the file");
  block_reader in(fd);

  std::string_view line;
  for (;;) {
    if (!in.line(line)) die("no DATAGRID_3D record");
    if (first_word(line).find("DATAGRID_3D") != std::string_view::npos) break;
  }
  if (!in.line(line)) die("no grid counts");
  long counts[3];
  {
    const char* p = line.data();
    const char* end = p + line.size();
    for (long& c : counts) {
      while (p < end && is_blank(*p)) ++p;
      auto r = std::from_chars(p, end, c);
      if (r.ec != std::errc()) die("grid counts are not three integers");
      p = r.ptr;
    }
  }
  for (int i = 0; i < 4; ++i)
    if (!in.line(line)) die("short grid header");

  const std::size_t total = static_cast<std::size_t>(counts[0] > 0 ? counts[0] : 0) *
                            static_cast<std::size_t>(counts[1] > 0 ? counts[1] : 0) *
                            static_cast<std::size_t>(counts[2] > 0 ? counts[2] : 0);
  std::unique_ptr<double[]> rho(new double[total]);
  std::size_t got = in.values(rho.get(), total);
  close(fd);
  if (got != total) die("fewer grid values than the counts ask for");

  double sum = 0.0;
  for (std::size_t i = 0; i < total; ++i) sum += rho[i];
  std::printf("values=%zu sum=%.17e\n", total, sum);
  return 0;
}
