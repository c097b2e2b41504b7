// Writes a benchmark data set: an XSF structure file with a two-atom silicon cell and a
// periodic density grid of N x N x N points, plus the control file naming it.
//
//   xsf_gen N LAYOUT DIR [NAME]
//
// LAYOUT is a letter, a count and an optional 'b':
//   e<k>   k values a line in 1.234567E-03 form, one blank between values, none in front
//   f<k>   k values a line in 0.12345678 form, one blank between values, none in front
//   ...b   every value preceded by two blanks (so each line starts with blanks)
// e.g. e6 (the main layout), e5b, f6.
//
// The output is a pure function of N and LAYOUT: the density uses additions and
// multiplications only (no library functions), and the digits come from integer arithmetic,
// so every machine writes the same bytes. Prints "bytes=<file size> values=<N^3>".
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct layout {
  char form = 'e';       // 'e' or 'f'
  int per_line = 6;      // values a line
  bool blanks = false;  // two blanks in front of every value
};

bool parse_layout(const char* text, layout& out) {
  if (text[0] != 'e' && text[0] != 'f') return false;
  out.form = text[0];
  char* end = nullptr;
  long k = std::strtol(text + 1, &end, 10);
  if (end == text + 1 || k < 1 || k > 1000) return false;
  out.per_line = static_cast<int>(k);
  if (*end == 'b') {
    out.blanks = true;
    ++end;
  }
  return *end == '\0';
}

// Buffered writer on a FILE*, large blocks.
class writer {
 public:
  explicit writer(std::FILE* f) : file_(f), buf_(1 << 22) {}
  ~writer() { flush(); }
  void put(char c) {
    if (pos_ == buf_.size()) flush();
    buf_[pos_++] = c;
  }
  void put(const char* s, std::size_t n) {
    if (buf_.size() - pos_ < n) flush();
    std::memcpy(buf_.data() + pos_, s, n);
    pos_ += n;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
  // Room for at least n bytes at the returned pointer; commit() them afterwards.
  char* reserve(std::size_t n) {
    if (buf_.size() - pos_ < n) flush();
    return buf_.data() + pos_;
  }
  void commit(std::size_t n) { pos_ += n; }
  void flush() {
    if (pos_ != 0 && std::fwrite(buf_.data(), 1, pos_, file_) != pos_) {
      std::fprintf(stderr, "xsf_gen: write failed: %s\n", std::strerror(errno));
      std::exit(1);
    }
    pos_ = 0;
  }

 private:
  std::FILE* file_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
};

// Smooth bump of squared distance d2 with radius^2 r2: (1 - d2/r2)^4 inside, 0 outside.
double bump(double d2, double r2) {
  if (d2 >= r2) return 0.0;
  double t = 1.0 - d2 / r2;
  t *= t;
  return t * t;
}

// Periodic distance of fractional coordinates a and b on the unit interval.
double frac_delta(double a, double b) {
  double d = a - b;
  if (d > 0.5) d -= 1.0;
  if (d < -0.5) d += 1.0;
  return d;
}

// 16 u^2 (1-u)^2: 0 at both cell faces, 1 in the middle, smooth across the periodic boundary.
double wave(double u) {
  double w = u * (1.0 - u);
  return 16.0 * w * w;
}

// Writes v (1e-4 <= v < 1) as d.ddddddE-0x: 12 characters at out.
void put_e_form(double v, char* out) {
  static const double scale[] = {1e7, 1e8, 1e9, 1e10};  // 10^(6-e) for e = -1 .. -4
  int e = v >= 0.1 ? -1 : v >= 0.01 ? -2 : v >= 0.001 ? -3 : -4;
  auto m = static_cast<std::int64_t>(v * scale[-e - 1] + 0.5);
  if (m >= 10000000) {  // rounded up to the next decade
    m /= 10;
    ++e;
  }
  if (m < 1000000) m = 1000000;  // below 1e-4: clamp, never happens with this density
  char digits[7];
  for (int i = 6; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  out[0] = digits[0];
  out[1] = '.';
  std::memcpy(out + 2, digits + 1, 6);
  out[8] = 'E';
  out[9] = e < 0 ? '-' : '+';
  int ae = e < 0 ? -e : e;
  out[10] = static_cast<char>('0' + ae / 10);
  out[11] = static_cast<char>('0' + ae % 10);
}

// Writes v (0 <= v < 1) as 0.dddddddd: 10 characters at out.
void put_f_form(double v, char* out) {
  auto m = static_cast<std::int64_t>(v * 1e8 + 0.5);
  if (m > 99999999) m = 99999999;
  out[0] = '0';
  out[1] = '.';
  for (int i = 9; i >= 2; --i) {
    out[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
}

}  // namespace

int main(int argc, char** argv) {
  layout lay;
  if (argc < 4 || argc > 5 || !parse_layout(argv[2], lay)) {
    std::fprintf(stderr, "usage: xsf_gen N LAYOUT DIR [NAME]   (LAYOUT e.g. e6, e5b, f6)\n");
    return 2;
  }
  long n = std::strtol(argv[1], nullptr, 10);
  if (n < 2 || n > 2000) {
    std::fprintf(stderr, "xsf_gen: N must be between 2 and 2000\n");
    return 2;
  }
  const std::string dir = argv[3];
  const std::string name = argc == 5 ? argv[4] : "bench";

  // Control file: empty prefix, one data set.
  {
    std::string path = dir + "/rhogridmapper.in";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::fprintf(stderr, "xsf_gen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    std::fprintf(f, "\n   1\n%s\n", name.c_str());
    std::fclose(f);
  }

  std::string path = dir + "/" + name + ".xsf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "xsf_gen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  {
    writer w(f);
    char line[256];
    std::snprintf(line, sizeof line, "# benchmark data set: %ld points a direction, layout %s\n", n,
                  argv[2]);
    w.put(line);
    // Primitive cell of diamond-structure silicon (a = 5.43), two atoms.
    w.put("CRYSTAL\nPRIMVEC\n"
          "    0.0000000    2.7150000    2.7150000\n"
          "    2.7150000    0.0000000    2.7150000\n"
          "    2.7150000    2.7150000    0.0000000\n"
          "PRIMCOORD\n"
          "    2    1\n"
          "   14    0.0000000    0.0000000    0.0000000\n"
          "   14    1.3575000    1.3575000    1.3575000\n"
          "BEGIN_BLOCK_DATAGRID3D\n"
          " generated_density\n"
          " BEGIN_DATAGRID_3D_DENSITY\n");
    std::snprintf(line, sizeof line, "   %ld   %ld   %ld\n", n, n, n);
    w.put(line);
    w.put("    0.0000000    0.0000000    0.0000000\n"
          "    0.0000000    2.7150000    2.7150000\n"
          "    2.7150000    0.0000000    2.7150000\n"
          "    2.7150000    2.7150000    0.0000000\n");

    // Fractional coordinate of index i: the last point repeats the first.
    const long m = n - 1;
    std::vector<double> u(n), wv(n);
    for (long i = 0; i < n; ++i) {
      u[i] = static_cast<double>(i % m) / static_cast<double>(m);
      wv[i] = wave(u[i]);
    }
    const double atom2 = 0.25;  // second atom at (1/4, 1/4, 1/4) of the primitive cell
    const double r2 = 0.2 * 0.2;
    const std::size_t width = lay.form == 'e' ? 12 : 10;
    const std::size_t field = width + (lay.blanks ? 2 : 0);
    int column = 0;
    for (long k = 0; k < n; ++k) {
      const double dz1 = u[k] - (u[k] > 0.5 ? 1.0 : 0.0);
      const double dz2 = frac_delta(u[k], atom2);
      for (long j = 0; j < n; ++j) {
        const double dy1 = u[j] - (u[j] > 0.5 ? 1.0 : 0.0);
        const double dy2 = frac_delta(u[j], atom2);
        const double yz1 = dy1 * dy1 + dz1 * dz1;
        const double yz2 = dy2 * dy2 + dz2 * dz2;
        const double wyz = wv[j] + wv[k];
        for (long i = 0; i < n; ++i) {
          const double dx1 = u[i] - (u[i] > 0.5 ? 1.0 : 0.0);
          const double dx2 = frac_delta(u[i], atom2);
          const double rho = 0.0008 + 0.001 * (wv[i] + wyz) +
                             0.45 * (bump(dx1 * dx1 + yz1, r2) + bump(dx2 * dx2 + yz2, r2));
          char* out = w.reserve(field + 1);
          std::size_t len = 0;
          if (lay.blanks) {
            out[0] = out[1] = ' ';
            len = 2;
          } else if (column != 0) {
            out[0] = ' ';
            len = 1;
          }
          if (lay.form == 'e')
            put_e_form(rho, out + len);
          else
            put_f_form(rho, out + len);
          len += width;
          if (++column == lay.per_line) {
            out[len++] = '\n';
            column = 0;
          }
          w.commit(len);
        }
      }
    }
    if (column != 0) w.put('\n');
    w.put(" END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n");
  }
  long size = std::ftell(f);
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "xsf_gen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("bytes=%ld values=%lld\n", size, static_cast<long long>(n) * n * n);
  return 0;
}
