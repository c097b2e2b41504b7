// Helpers shared by the tests: temporary directories, whole files, and running a
// piece of code (or the program) in a child process to watch how it ends.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

struct child_result {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs `body` in a forked child with standard output and error captured; the child
// exits 0 if body returns. `directory`, when given, becomes the child's working directory.
inline child_result run_in_child(const std::function<void()>& body, const std::string& directory = {}) {
  temp_dir capture;
  std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(120);
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) ::_exit(121);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  child_result r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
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

// Runs the converter in `directory` with extra environment settings ("NAME=value").
inline child_result run_program(const std::string& directory, const std::vector<std::string>& environment = {}) {
  child_result r = run_in_child(
      [&] {
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(122);
      },
      directory);
  // Under AddressSanitizer a refused huge request is also announced on standard error;
  // the program's own report is what the tests look at.
  const std::string notice = "==WARNING: AddressSanitizer failed to allocate";
  for (std::size_t at = r.err.find(notice); at != std::string::npos; at = r.err.find(notice)) {
    std::size_t start = r.err.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    r.err.erase(start, r.err.find('\n', at) + 1 - start);
  }
  return r;
}

}  // namespace test_support
