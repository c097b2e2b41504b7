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
// place, the later ones moved up behind the first; the array in huge pages, as the
// converter's), then the same grid file written streamed, gathered cache-blocked from the
// array a band of 8 planes at a time while the band before is written (write_grid_file).
// It is the whole-conversion yardstick.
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

// Room for `total` values, in huge pages where the system gives them on request (as the
// converter asks for its array), untouched until written; munmap gives it back.
double* grid_array(std::size_t total) {
  const std::size_t bytes = std::max<std::size_t>(total * sizeof(double), 1);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) die("no memory for the grid");
  (void)madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<double*>(p);
}

// band[p][j][k] = rho(i0 + p, j, k) for p < planes, j < m1, k < m2. A cache line of the
// array holds 8 neighbouring first indices, so a band of 8 planes uses every line it reads
// whole; the third index runs in tiles of 16, so the rows of the band being filled stay
// in cache while the tile moves down the second index.
void gather_band(double* band, const double* rho, std::size_t i0, std::size_t planes, std::size_t n1,
                 std::size_t n2, std::size_t m1, std::size_t m2) {
  constexpr std::size_t tile = 16;
  const std::size_t plane = m1 * m2;
  for (std::size_t k0 = 0; k0 < m2; k0 += tile) {
    const std::size_t k1 = std::min(k0 + tile, m2);
    for (std::size_t j = 0; j < m1; ++j)
      for (std::size_t k = k0; k < k1; ++k) {
        const double* from = rho + i0 + n1 * (j + n2 * k);
        for (std::size_t p = 0; p < planes; ++p) band[p * plane + j * m2 + k] = from[p];
      }
  }
}

// Writes the expected grid file (the converter's output format, little-endian host assumed).
// The grid record goes out a band of 8 first-index planes at a time (gather_band); with
// `ahead`, the next band is gathered on a thread of its own while this one is written.
void write_grid_file(const char* path, const long counts[3], const double vectors[4][3],
                     const double* rho, bool ahead = false) {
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
  const std::size_t m0 = std::size_t(m[0]), m1 = std::size_t(m[1]), m2 = std::size_t(m[2]);
  const auto bytes = static_cast<std::int32_t>(8 * m0 * m1 * m2);
  constexpr std::size_t band_planes = 8;
  std::vector<double> bands[2] = {std::vector<double>(band_planes * m1 * m2),
                                  std::vector<double>(band_planes * m1 * m2)};
  auto gather = [&](int b, std::size_t i0) {
    gather_band(bands[b].data(), rho, i0, std::min(band_planes, m0 - i0), n1, n2, m1, m2);
  };
  std::fwrite(&bytes, 4, 1, f);
  if (m0 > 0) gather(0, 0);
  for (std::size_t i0 = 0, b = 0; i0 < m0; i0 += band_planes, b ^= 1) {
    const std::size_t next = i0 + band_planes;
    std::thread gatherer;
    if (ahead && next < m0) gatherer = std::thread(gather, int(b ^ 1), next);
    const std::size_t count = std::min(band_planes, m0 - i0) * m1 * m2;
    if (std::fwrite(bands[b].data(), 8, count, f) != count) die("cannot write the reference grid file");
    if (gatherer.joinable()) gatherer.join();
    else if (next < m0) gather(int(b ^ 1), next);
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
  double* const rho = grid_array(total);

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
  // Their room untouched until parsed into, in huge pages as the array's.
  std::vector<double*> apart(threads, nullptr);
  std::vector<std::size_t> room(threads, 0);
  std::vector<std::size_t> got(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t)
    workers.emplace_back([&, t] {
      room[t] = std::min(static_cast<std::size_t>(cut[t + 1] - cut[t]) / 2 + 1, total);
      apart[t] = grid_array(room[t]);
      got[t] = parse_piece(cut[t], cut[t + 1], apart[t], room[t]);
    });
  got[0] = parse_piece(cut[0], cut[1], rho, total);
  for (auto& w : workers) w.join();
  std::size_t filled = got[0];
  for (unsigned t = 1; t < threads; ++t) {
    if (got[t] > total - filled) die("more grid values than the counts ask for");
    std::memcpy(rho + filled, apart[t], got[t] * sizeof(double));
    filled += got[t];
    munmap(apart[t], std::max<std::size_t>(room[t] * sizeof(double), 1));
  }
  if (filled != total) die("fewer grid values than the counts ask for");
  munmap(map, size);
  print_sum(rho, total);
  write_grid_file(out_path, h.counts, h.vectors, rho, threads > 1);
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
