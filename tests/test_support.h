// Helpers shared by the tests: temporary directories, whole files, the failure reports,
// running a piece of code inside the record layer's guard in this process (its status
// and what it wrote), and the one helper that runs code in a child process, for the
// cases where a real process is the point.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/run_driver.h"
#include "record_io/host/fault_plan.h"
#include "record_io/input_item.h"
#include "record_io/run_end.h"

namespace test_support {

class temp_dir {
 public:
  temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rgm-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Pieces of `size` elements (the last one shorter) handed out for an array of
// `total`, each a buffer of its own starting as -9.5; what the statement left in them
// is gathered in `values`.
class buffer_pieces final : public record_io::real_pieces {
 public:
  buffer_pieces(std::size_t total, std::size_t size) : left_(total), buffer_(size) {}

  std::span<double> next_piece() override {
    values.insert(values.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(handed_));
    handed_ = std::min(left_, buffer_.size());
    left_ -= handed_;
    std::fill(buffer_.begin(), buffer_.end(), -9.5);
    return {buffer_.data(), handed_};
  }
  // The piece handed out last gathered too, and what was never handed out as -9.5.
  void finish() {
    (void)next_piece();
    values.resize(values.size() + left_ + handed_, -9.5);
  }

  std::vector<double> values;

 private:
  std::size_t left_;
  std::size_t handed_ = 0;
  std::vector<double> buffer_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct run_result {
  int exit_code = -1;  // -1 when a child did not exit normally
  std::string out;
  std::string err;
};

// Standard output and error sent to files while it lives, then put back.
class captured_output {
 public:
  captured_output() : out_path_(files_.file("stdout")), err_path_(files_.file("stderr")) {
    std::fflush(nullptr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    redirect(out_path_, 1);
    redirect(err_path_, 2);
  }
  ~captured_output() { restore(); }
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;

  // Puts the descriptors back and hands over what was written.
  void finish(run_result& into) {
    restore();
    into.out = read_file(out_path_);
    into.err = read_file(err_path_);
  }

 private:
  static void redirect(const std::string& path, int descriptor) {
    const int h = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (h < 0 || ::dup2(h, descriptor) < 0) std::abort();
    ::close(h);
  }
  void restore() {
    if (saved_out_ < 0) return;
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }

  temp_dir files_;
  std::string out_path_, err_path_;
  int saved_out_ = -1, saved_err_ = -1;
};

// Runs `body` as a run of the record layer in this process: inside the guard, with
// `settings`, standard output and error captured. exit_code is the guard's status (0,
// or 255 after a failure report). The fault plan is cleared afterwards.
inline run_result run_guarded(const std::function<void()>& body, const record_io::run_settings& settings = {}) {
  run_result r;
  {
    captured_output capture;
    r.exit_code = record_io::run_guarded(settings, [&](const record_io::run_settings&) { body(); });
    capture.finish(r);
  }
  record_io::platform::clear_faults();
  return r;
}

// The one fork of the tests, for what needs a real process: signals, descriptors,
// resource limits, a terminal, the shipped program. Starts `body` in a child with
// standard output and error going to files (the body may put other descriptors in
// their place); `directory`, when given, becomes the child's working directory. The
// child exits 0 if body returns. Output still buffered is flushed before the fork, so
// that the child does not write it a second time. A child still running when its
// owner goes is killed.
class child_process {
 public:
  explicit child_process(const std::function<void()>& body, const std::string& directory = {})
      : out_path_(capture_.file("stdout")), err_path_(capture_.file("stderr")) {
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(120);
      if (!std::freopen(out_path_.c_str(), "w", stdout) || !std::freopen(err_path_.c_str(), "w", stderr)) ::_exit(121);
      body();
      std::fflush(nullptr);
      ::_exit(0);
    }
  }
  ~child_process() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  pid_t pid() const { return pid_; }

  // True once the child has ended, `into` then holding how and what it wrote; with
  // `block` false it does not wait.
  bool ended(run_result& into, bool block = true) {
    int status = 0;
    if (!ended_) {
      if (::waitpid(pid_, &status, block ? 0 : WNOHANG) == 0) return false;
      ended_ = true;
      into.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    into.out = read_file(out_path_);
    into.err = read_file(err_path_);
    return true;
  }
  run_result wait() {
    run_result r;
    (void)ended(r);
    return r;
  }

 private:
  temp_dir capture_;
  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

inline run_result run_in_child(const std::function<void()>& body, const std::string& directory = {}) {
  return child_process(body, directory).wait();
}

// `body` as a whole run of its own in a child (run_in_child): the child exits with the
// guard's status. For runs that must be a process: a stop signal stays noted for the
// rest of the process, a resource limit holds for all of it.
inline std::function<void()> as_guarded_process(std::function<void()> body, record_io::run_settings settings = {}) {
  return [body = std::move(body), settings] {
    const int status = record_io::run_guarded(settings, [&](const record_io::run_settings&) { body(); });
    std::fflush(nullptr);
    ::_exit(status);
  };
}

// The failure report on standard error: the banner, the text, and the statement line
// when there is one ("READ(UNIT=10").
inline std::string report(const std::string& banner, const std::string& text, const std::string& statement = "") {
  std::string r = "? " + banner + "\n? " + text + "\n";
  if (!statement.empty()) r += "? " + statement + ",...\n";
  return r;
}
inline const std::string runtime_banner = "RECORDIO Runtime Error:";
inline const std::string system_banner = "System Error:";

// The reports the statement tests meet most: the end of a file and a bad number, for
// READ on `unit`.
inline std::string eof_report(int unit) {
  return report(runtime_banner, "Attempt to read past end of file", "READ(UNIT=" + std::to_string(unit));
}
inline std::string illegal_number_report(int unit) {
  return report(runtime_banner, "Illegal character in numeric input", "READ(UNIT=" + std::to_string(unit));
}
inline const std::string eof_report_10 = eof_report(10);
inline const std::string eof_report_20 = eof_report(20);
inline const std::string illegal_report_10 = illegal_number_report(10);
inline const std::string illegal_report_20 = illegal_number_report(20);

// Bytes as the tests write them: "0C 00 00 00" -> four bytes.
inline std::string hex_bytes(const std::string& text) {
  std::string bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  return bytes;
}

}  // namespace test_support

namespace test_support {

// Under AddressSanitizer a refused huge request is also announced on standard error;
// the program's own report is what the tests look at.
inline void drop_sanitizer_notices(run_result& r) {
  const std::string notice = "==WARNING: AddressSanitizer failed to allocate";
  for (std::size_t at = r.err.find(notice); at != std::string::npos; at = r.err.find(notice)) {
    std::size_t start = r.err.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    r.err.erase(start, r.err.find('\n', at) + 1 - start);
  }
}

// Runs the shipped program in `directory` with extra environment settings
// ("NAME=value"), as a process of its own.
inline run_result run_program(const std::string& directory, const std::vector<std::string>& environment = {}) {
  run_result r = run_in_child(
      [&] {
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(122);
      },
      directory);
  drop_sanitizer_notices(r);
  return r;
}

// The whole run of the converter in this process (conversion::run_converter, the body
// of the program's main) in `directory`, with the environment settings the converter
// reads cleared and then `environment` ("NAME=value") in force; the working directory
// and those settings are put back afterwards. exit_code is the guard's status. `windows`
// are the sizes of the units' windows (the program's defaults unless given).
inline run_result run_conversion(const std::string& directory, const std::vector<std::string>& environment = {},
                                 const record_io::window_sizes& windows = {}) {
  static constexpr const char* read_by_the_run[] = {"TABSIZE", "RHOGRIDMAPPER_THREADS", "RHOGRIDMAPPER_PHASE_TIMES",
                                                    "RHOGRIDMAPPER_XSF", "RHOGRIDMAPPER_ELEMENTS", "RHOGRIDMAPPER_NOTES"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : read_by_the_run) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  for (const std::string& setting : environment) {
    const std::size_t eq = setting.find('=');
    ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  run_result r;
  {
    captured_output capture;
    r.exit_code = conversion::run_converter(windows);
    capture.finish(r);
  }
  std::filesystem::current_path(before);
  for (const char* name : read_by_the_run) ::unsetenv(name);
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  record_io::platform::clear_faults();
  drop_sanitizer_notices(r);
  return r;
}

}  // namespace test_support
