// Yardstick: the fastest plain way to get a density grid into memory on one thread.
//
//   fast_float_reader FILE.xsf [--grid-file OUT]
//
// Skips records until one whose first word contains DATAGRID_3D, reads the three counts
// and the four vector records after it, then parses N1*N2*N3 values with fast_float into one
// array, reading the file in 1 MiB blocks. No conversion, no output file: the parse alone.
// Prints "values=<count> sum=<sum in file order>" so the result can be checked against the
// other reader; exits 1 on anything that is not a plain value or on a short grid.
//
// With --grid-file (never in a timed run) it also writes the grid file that the converter must
// produce for this input: six unformatted records framed by 32-bit length fields (interval
// counts, origin and step vectors in bohr, the distinct points with the third index fastest),
// so the harness can compare the converter's output byte for byte.
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

// Writes the expected grid file (the converter's output format, little-endian host assumed).
void write_grid_file(const char* path, const long counts[3], const double vectors[4][3],
                     const double* rho) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) die("cannot create the reference grid file");
  auto record = [f](const void* data, std::int32_t bytes) {
    if (std::fwrite(&bytes, 4, 1, f) != 1 || std::fwrite(data, 1, bytes, f) != std::size_t(bytes) ||
        std::fwrite(&bytes, 4, 1, f) != 1)
      die("cannot write the reference grid file");
  };
  const double bohr = static_cast<double>(0.529177f);
  const std::int32_t m[3] = {std::int32_t(counts[0] - 1), std::int32_t(counts[1] - 1),
                             std::int32_t(counts[2] - 1)};
  record(m, sizeof m);
  double origin[3];
  for (int c = 0; c < 3; ++c) origin[c] = vectors[0][c] / bohr;
  record(origin, sizeof origin);
  for (int v = 0; v < 3; ++v) {
    double step[3];
    for (int c = 0; c < 3; ++c) step[c] = vectors[v + 1][c] / bohr / static_cast<double>(m[v]);
    record(step, sizeof step);
  }
  const std::size_t n1 = std::size_t(counts[0]), n2 = std::size_t(counts[1]);
  const std::size_t points = std::size_t(m[0]) * std::size_t(m[1]) * std::size_t(m[2]);
  const auto bytes = static_cast<std::int32_t>(8 * points);
  std::vector<double> row(m[2]);
  std::fwrite(&bytes, 4, 1, f);
  for (std::int32_t i = 0; i < m[0]; ++i)
    for (std::int32_t j = 0; j < m[1]; ++j) {
      for (std::int32_t k = 0; k < m[2]; ++k) row[k] = rho[i + n1 * (j + n2 * std::size_t(k))];
      if (std::fwrite(row.data(), 8, row.size(), f) != row.size())
        die("cannot write the reference grid file");
    }
  std::fwrite(&bytes, 4, 1, f);
  if (std::fclose(f) != 0) die("cannot write the reference grid file");
}

}  // namespace

int main(int argc, char** argv) {
  const char* grid_file = nullptr;
  if (argc == 4 && std::strcmp(argv[2], "--grid-file") == 0) {
    grid_file = argv[3];
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: fast_float_reader FILE.xsf [--grid-file OUT]\n");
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
  double vectors[4][3];  // origin, then the three spanning vectors, in angstrom
  for (auto& v : vectors) {
    if (!in.line(line)) die("short grid header");
    const char* p = line.data();
    const char* end = p + line.size();
    for (double& x : v) {
      while (p < end && is_blank(*p)) ++p;
      auto r = fast_float::from_chars(p, end, x);
      if (r.ec != std::errc()) die("a grid header record does not hold three numbers");
      p = r.ptr;
    }
  }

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
  if (grid_file) write_grid_file(grid_file, counts, vectors, rho.get());
  return 0;
}
