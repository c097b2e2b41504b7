// Yardsticks: the fastest plain ways to get a density grid into memory, and into a grid file.
//
//   fast_float_reader FILE.xsf [--grid-file OUT]
//   fast_float_reader FILE.xsf --threads T --write OUT
//
// Skips records until one whose first word contains DATAGRID_3D, reads the three counts
// and the four vector records after it, then parses N1*N2*N3 values with fast_float into one
// array. Prints "values=<count> sum=<sum in file order>" so the result can be checked against
// the other readers; exits 1 on anything that is not a plain value or on a short grid.
//
// The first form parses on one thread, reading the file in 1 MiB blocks: no conversion, no
// output file, the parse alone. With --grid-file (never in a timed run) it also writes the
// grid file that the converter must produce for this input: six unformatted records framed
// by 32-bit length fields (interval counts, origin and step vectors in bohr, the distinct
// points with the third index fastest), so the harness can compare the converter's output
// byte for byte.
//
// The second form does the converter's grid work the plain fast way: the file mapped whole,
// its values split at a blank into T pieces parsed side by side (each piece into its own
// place, the later ones moved up behind the first), then the same grid file written streamed
// a row at a time, gathered from the array. It is the whole-conversion yardstick.
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <thread>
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

// Text held whole in memory, read a line at a time; rest() is what follows the last line read.
class mapped_lines {
 public:
  mapped_lines(const char* begin, const char* end) : pos_(begin), end_(end) {}
  bool line(std::string_view& out) {
    if (pos_ == end_) return false;
    const char* nl = static_cast<const char*>(std::memchr(pos_, '\n', end_ - pos_));
    const char* stop = nl ? nl : end_;
    out = std::string_view(pos_, stop - pos_);
    pos_ = nl ? nl + 1 : end_;
    return true;
  }
  const char* rest() const { return pos_; }

 private:
  const char* pos_;
  const char* end_;
};

struct grid_header {
  long counts[3];
  double vectors[4][3];  // origin, then the three spanning vectors, in angstrom
  std::size_t total() const {
    return static_cast<std::size_t>(counts[0] > 0 ? counts[0] : 0) *
           static_cast<std::size_t>(counts[1] > 0 ? counts[1] : 0) *
           static_cast<std::size_t>(counts[2] > 0 ? counts[2] : 0);
  }
};

template <class Lines>
grid_header read_header(Lines& in) {
  grid_header h;
  std::string_view line;
  for (;;) {
    if (!in.line(line)) die("no DATAGRID_3D record");
    if (first_word(line).find("DATAGRID_3D") != std::string_view::npos) break;
  }
  if (!in.line(line)) die("no grid counts");
  {
    const char* p = line.data();
    const char* end = p + line.size();
    for (long& c : h.counts) {
      while (p < end && is_blank(*p)) ++p;
      auto r = std::from_chars(p, end, c);
      if (r.ec != std::errc()) die("grid counts are not three integers");
      p = r.ptr;
    }
  }
  for (auto& v : h.vectors) {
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
  return h;
}

// The values of [p, end) into out, at most `room` of them, up to the first word that is not
// a number (the record that closes the grid); returns how many. A count short of the grid's
// tells the caller of anything else that stood among the values.
std::size_t parse_piece(const char* p, const char* end, double* out, std::size_t room) {
  std::size_t got = 0;
  for (;;) {
    while (p < end && is_blank(*p)) ++p;
    if (p >= end || got == room) return got;
    auto r = fast_float::from_chars(p, end, out[got]);
    if (r.ec != std::errc()) return got;
    p = r.ptr;
    ++got;
  }
}

void print_sum(const double* rho, std::size_t total) {
  double sum = 0.0;
  for (std::size_t i = 0; i < total; ++i) sum += rho[i];
  std::printf("values=%zu sum=%.17e\n", total, sum);
}

int convert_on_threads(const char* path, unsigned threads, const char* out_path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) die("cannot open the file");
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size == 0) die("cannot size the file");
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (map == MAP_FAILED) die("cannot map the file");
  close(fd);
  const char* text = static_cast<const char*>(map);
  mapped_lines in(text, text + size);
  const grid_header h = read_header(in);
  const std::size_t total = h.total();
  std::unique_ptr<double[]> rho(new double[total]);

  // Pieces cut at a blank; the first is parsed into place, the others apart and moved up.
  const char* begin = in.rest();
  const char* end = text + size;
  std::vector<const char*> cut(threads + 1, end);
  cut[0] = begin;
  for (unsigned t = 1; t < threads; ++t) {
    const char* c = begin + (end - begin) / threads * t;
    if (c < cut[t - 1]) c = cut[t - 1];
    while (c < end && !is_blank(*c)) ++c;
    cut[t] = c;
  }
  std::vector<std::vector<double>> apart(threads);
  std::vector<std::size_t> got(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t)
    workers.emplace_back([&, t] {
      const std::size_t room = static_cast<std::size_t>(cut[t + 1] - cut[t]) / 2 + 1;
      apart[t].resize(std::min(room, total));
      got[t] = parse_piece(cut[t], cut[t + 1], apart[t].data(), apart[t].size());
    });
  got[0] = parse_piece(cut[0], cut[1], rho.get(), total);
  for (auto& w : workers) w.join();
  std::size_t filled = got[0];
  for (unsigned t = 1; t < threads; ++t) {
    if (got[t] > total - filled) die("more grid values than the counts ask for");
    std::memcpy(rho.get() + filled, apart[t].data(), got[t] * sizeof(double));
    filled += got[t];
    std::vector<double>().swap(apart[t]);
  }
  if (filled != total) die("fewer grid values than the counts ask for");
  munmap(map, size);
  print_sum(rho.get(), total);
  write_grid_file(out_path, h.counts, h.vectors, rho.get());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[2], "--threads") == 0 && std::strcmp(argv[4], "--write") == 0) {
    const int threads = std::atoi(argv[3]);
    if (threads < 1 || threads > 256) die("--threads wants 1 to 256");
    return convert_on_threads(argv[1], static_cast<unsigned>(threads), argv[5]);
  }
  const char* grid_file = nullptr;
  if (argc == 4 && std::strcmp(argv[2], "--grid-file") == 0) {
    grid_file = argv[3];
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: fast_float_reader FILE.xsf [--grid-file OUT]\n"
                         "       fast_float_reader FILE.xsf --threads T --write OUT\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) die("cannot open the file");
  block_reader in(fd);
  const grid_header h = read_header(in);
  const std::size_t total = h.total();
  std::unique_ptr<double[]> rho(new double[total]);
  std::size_t got = in.values(rho.get(), total);
  close(fd);
  if (got != total) die("fewer grid values than the counts ask for");

  print_sum(rho.get(), total);
  if (grid_file) write_grid_file(grid_file, h.counts, h.vectors, rho.get());
  return 0;
}
