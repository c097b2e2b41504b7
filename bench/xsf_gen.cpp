// Writes a benchmark data set: an XSF structure file with a two-atom silicon cell and a
// periodic density grid of N x N x N points, plus the control file naming it.
//
//   xsf_gen N LAYOUT DIR [NAME [FORMAT]]
//
// FORMAT xsf (the default) writes NAME.xsf and the control file; cube writes NAME.cube
// and chgcar NAME.CHGCAR: the same density on the same grid of N-1 distinct points a
// direction (no repeated boundary plane), the cube in bohr with the third index
// fastest, the CHGCAR with the first index fastest, all three with the value texts of
// LAYOUT (the CHGCAR's are the density's digits as they stand: the converter divides
// them by the cell volume, and only the time is compared). They are what
// `rhogridmapper convert` is timed on.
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

// The density at fractional coordinates (u[i], u[j], u[k]) of the cell.
class density_function {
 public:
  explicit density_function(long n) : u_(n), w_(n) {
    // Fractional coordinate of index i: the last point repeats the first.
    const long m = n - 1;
    for (long i = 0; i < n; ++i) {
      u_[i] = static_cast<double>(i % m) / static_cast<double>(m);
      w_[i] = wave(u_[i]);
    }
  }
  double operator()(long i, long j, long k) const {
    const double atom2 = 0.25;  // second atom at (1/4, 1/4, 1/4) of the primitive cell
    const double r2 = 0.2 * 0.2;
    const double dz1 = u_[k] - (u_[k] > 0.5 ? 1.0 : 0.0), dz2 = frac_delta(u_[k], atom2);
    const double dy1 = u_[j] - (u_[j] > 0.5 ? 1.0 : 0.0), dy2 = frac_delta(u_[j], atom2);
    const double dx1 = u_[i] - (u_[i] > 0.5 ? 1.0 : 0.0), dx2 = frac_delta(u_[i], atom2);
    return 0.0008 + 0.001 * (w_[i] + (w_[j] + w_[k])) +
           0.45 * (bump(dx1 * dx1 + (dy1 * dy1 + dz1 * dz1), r2) + bump(dx2 * dx2 + (dy2 * dy2 + dz2 * dz2), r2));
  }

 private:
  std::vector<double> u_, w_;
};

// The values of one grid as text in a layout, k lines of values.
class value_text {
 public:
  value_text(writer& w, const layout& lay) : w_(w), lay_(lay), width_(lay.form == 'e' ? 12 : 10) {}
  ~value_text() {
    if (column_ != 0) w_.put('\n');
  }
  void put(double v) {
    char* out = w_.reserve(width_ + 4);
    std::size_t len = 0;
    if (lay_.blanks) {
      out[0] = out[1] = ' ';
      len = 2;
    } else if (column_ != 0) {
      out[0] = ' ';
      len = 1;
    }
    if (lay_.form == 'e')
      put_e_form(v, out + len);
    else
      put_f_form(v, out + len);
    len += width_;
    if (++column_ == lay_.per_line) {
      out[len++] = '\n';
      column_ = 0;
    }
    w_.commit(len);
  }

 private:
  writer& w_;
  const layout& lay_;
  std::size_t width_;
  int column_ = 0;
};

// Closes a written file and prints its size and number of values; 1 when it failed.
int finish_file(std::FILE* f, const std::string& path, long long values) {
  long size = std::ftell(f);
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "xsf_gen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("bytes=%ld values=%lld\n", size, values);
  return 0;
}

// NAME.cube or NAME.CHGCAR of the same density.
int write_other_format(long n, const layout& lay, const std::string& dir, const std::string& name, bool cube) {
  const std::string path = dir + "/" + name + (cube ? ".cube" : ".CHGCAR");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "xsf_gen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  const long m = n - 1;
  const density_function rho(n);
  {
    writer w(f);
    char line[256];
    const double bohr = static_cast<double>(0.529177f), half = 2.715 / bohr;
    if (cube) {
      const double s = half / static_cast<double>(m);
      std::snprintf(line, sizeof line,
                    "benchmark data set\n%ld points a direction\n    2 0.0 0.0 0.0\n"
                    "%5ld %12.8f %12.8f %12.8f\n%5ld %12.8f %12.8f %12.8f\n%5ld %12.8f %12.8f %12.8f\n",
                    m, m, 0.0, s, s, m, s, 0.0, s, m, s, s, 0.0);
      w.put(line);
      std::snprintf(line, sizeof line, "   14 14.0 0.0 0.0 0.0\n   14 14.0 %.8f %.8f %.8f\n", half / 2, half / 2, half / 2);
      w.put(line);
      value_text values(w, lay);
      for (long i = 0; i < m; ++i)
        for (long j = 0; j < m; ++j)
          for (long k = 0; k < m; ++k) values.put(rho(i, j, k));
    } else {
      std::snprintf(line, sizeof line,
                    "benchmark data set\n1.0\n 0.0 2.715 2.715\n 2.715 0.0 2.715\n 2.715 2.715 0.0\n"
                    "Si\n2\nDirect\n0.0 0.0 0.0\n0.25 0.25 0.25\n\n%5ld%5ld%5ld\n",
                    m, m, m);
      w.put(line);
      value_text values(w, lay);
      for (long k = 0; k < m; ++k)
        for (long j = 0; j < m; ++j)
          for (long i = 0; i < m; ++i) values.put(rho(i, j, k));
    }
  }
  return finish_file(f, path, static_cast<long long>(m) * m * m);
}

}  // namespace

int main(int argc, char** argv) {
  layout lay;
  if (argc < 4 || argc > 6 || !parse_layout(argv[2], lay)) {
    std::fprintf(stderr, "usage: xsf_gen N LAYOUT DIR [NAME [xsf|cube|chgcar]]   (LAYOUT e.g. e6, e5b, f6)\n");
    return 2;
  }
  long n = std::strtol(argv[1], nullptr, 10);
  if (n < 2 || n > 2000) {
    std::fprintf(stderr, "xsf_gen: N must be between 2 and 2000\n");
    return 2;
  }
  const std::string dir = argv[3];
  const std::string name = argc >= 5 ? argv[4] : "bench";
  const std::string format = argc == 6 ? argv[5] : "xsf";
  if (format == "cube" || format == "chgcar") return write_other_format(n, lay, dir, name, format == "cube");
  if (format != "xsf") {
    std::fprintf(stderr, "xsf_gen: FORMAT is xsf, cube or chgcar\n");
    return 2;
  }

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

    const density_function rho(n);
    {
      value_text values(w, lay);
      for (long k = 0; k < n; ++k)
        for (long j = 0; j < n; ++j)
          for (long i = 0; i < n; ++i) values.put(rho(i, j, k));
    }
    w.put(" END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n");
  }
  return finish_file(f, path, static_cast<long long>(n) * n * n);
}
