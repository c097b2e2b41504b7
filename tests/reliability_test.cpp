// Whole runs meeting what a shared machine does to a process: a closed standard
// descriptor, a file size limit, a second run on the same data set, a stop signal from
// a batch system, a structure file that is a FIFO, too little memory. Each case starts
// the real program and checks how it ends and every byte it leaves on disk, against a
// run of the same data set that met none of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "record_io/host/platform.h"
#include "record_io/host/process.h"
#include "record_io/run_end.h"
#include "record_io/units.h"
#include "convert_support.h"
#include "test_support.h"

using test_support::read_file;
using test_support::report;
using test_support::run_in_child;
using test_support::system_banner;
using test_support::temp_dir;
using test_support::write_file;

namespace {

const std::string example_dir = std::string(RGM_SOURCE_DIR) + "/examples";

void copy_example(const temp_dir& dir) {
  for (const char* name : {"rhogridmapper.in", "si.xsf"}) {
    std::filesystem::copy_file(example_dir + "/" + name, dir.file(name));
  }
}

// What a run of the example leaves when nothing disturbs it.
struct reference_run {
  std::string out, atoms, grid;
};
const reference_run& reference() {
  static const reference_run r = [] {
    temp_dir dir;
    copy_example(dir);
    test_support::run_result run = test_support::run_program(dir.path().string());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return reference_run{run.out, read_file(dir.file("si.in")), read_file(dir.file("si.data"))};
  }();
  return r;
}

// What `rhogridmapper convert si.xsf` leaves for the example's structure file.
const reference_run& convert_reference() {
  static const reference_run r = [] {
    temp_dir dir;
    copy_example(dir);
    test_support::run_result run = convert_support::run_convert(dir, {"si.xsf"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return reference_run{run.out, read_file(dir.file("si.in")), read_file(dir.file("si.data"))};
  }();
  return r;
}

// The program run in `directory` after `prepare` changed the child process.
test_support::run_result run_prepared(const std::string& directory, const std::function<void()>& prepare) {
  return run_in_child(
      [&] {
        prepare();
        ::execl(RGM_PROGRAM, RGM_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(122);
      },
      directory);
}

// The longest start of `text` that ends with a whole CR LF record and is at most `limit` bytes.
std::string whole_records(const std::string& text, std::size_t limit) {
  std::size_t end = text.rfind("\r\n", limit < 2 ? 0 : limit - 2);
  return end == std::string::npos || limit < 2 ? "" : text.substr(0, end + 2);
}

const std::string held_text = "The process cannot access the file because it is being used by another process.";
const std::string size_limit_text = "The file size exceeds the limit allowed and cannot be saved.";
constexpr std::size_t grid_head_bytes = 20 + 4 * 32;  // records 1 to 5

bool exists(const temp_dir& dir, const char* name) { return std::filesystem::exists(dir.file(name)); }

}  // namespace

// A closed standard descriptor is never given to a file of the run: the control file
// and the structure file stay as they were, and console text reaches no file.
TEST(Reliability, ClosedStandardDescriptors) {
  const reference_run& ref = reference();
  const std::string bad_console = report(system_banner, "Bad file descriptor", "WRITE(UNIT=*");
  struct row {
    const char* name;
    std::vector<int> closed;
    int exit_code;
    std::string err;
    bool files_written;
  } rows[] = {
      {"standard output closed", {1}, 255, bad_console, false},
      {"standard output and error closed", {1, 2}, 255, "", false},
      {"standard input closed", {0}, 0, "", true},
      {"all three closed", {0, 1, 2}, 255, "", false},
  };
  for (const row& r : rows) {
    temp_dir dir;
    copy_example(dir);
    auto run = run_prepared(dir.path().string(), [&] {
      for (int d : r.closed) ::close(d);
    });
    EXPECT_EQ(run.exit_code, r.exit_code) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_TRUE(read_file(dir.file("rhogridmapper.in")) == read_file(example_dir + "/rhogridmapper.in")) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.xsf")) == read_file(example_dir + "/si.xsf")) << r.name;
    if (r.files_written) {
      EXPECT_EQ(run.out, ref.out) << r.name;
      EXPECT_TRUE(read_file(dir.file("si.in")) == ref.atoms) << r.name;
      EXPECT_TRUE(read_file(dir.file("si.data")) == ref.grid) << r.name;
    } else {
      EXPECT_FALSE(exists(dir, "si.in") || exists(dir, "si.data")) << r.name;
    }
  }
}

// A file size limit is a refused write: the file under way keeps its complete records
// and the report names the limit, instead of the process dying of SIGXFSZ.
TEST(Reliability, FileSizeLimit) {
  const reference_run& ref = reference();
  struct row {
    const char* name;
    rlim_t limit;
    std::string statement, atoms, grid;
    bool grid_exists;
  } rows[] = {
      {"inside the grid record", ref.atoms.size() + grid_head_bytes + 1000, "WRITE(UNIT=11", ref.atoms,
       ref.grid.substr(0, grid_head_bytes), true},
      // A text file goes to the host when its window fills or at its close.
      {"inside the atoms file", 100, "CLOSE(UNIT=11", whole_records(ref.atoms, 100), "", false},
  };
  for (const row& r : rows) {
    temp_dir dir;
    copy_example(dir);
    auto run = run_prepared(dir.path().string(), [&] {
      const rlimit limit{r.limit, r.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
      ::dup2(::open("/dev/null", O_WRONLY), 1);  // the console is no file the limit counts
    });
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, report(system_banner, size_limit_text, r.statement)) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.in")) == r.atoms) << r.name << ": " << read_file(dir.file("si.in")).size();
    EXPECT_EQ(exists(dir, "si.data"), r.grid_exists) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.data")) == r.grid) << r.name << ": " << read_file(dir.file("si.data")).size();
  }
}

// A second run on a data set another run is writing ends before it writes a byte, and
// leaves the other run's file as it was. Only files being written are held: a second
// reader of the structure file is no conflict.
TEST(Reliability, FileHeldByAnotherRun) {
  const reference_run& ref = reference();
  const std::string others = "bytes of the other run\r\n";
  struct row {
    const char* name;
    const char* held;
    int exit_code;
    std::string err, atoms, grid;
  } rows[] = {
      {"atoms file held", "si.in", 255, report(system_banner, held_text, "WRITE(UNIT=11"), others, ""},
      {"grid file held", "si.data", 255, report(system_banner, held_text, "WRITE(UNIT=11"), ref.atoms, others},
      {"structure file held", "si.xsf", 0, "", ref.atoms, ref.grid},
  };
  for (const row& r : rows) {
    temp_dir dir;
    copy_example(dir);
    if (std::string(r.held) != "si.xsf") write_file(dir.file(r.held), others);
    // The other run: the same host call on a file description of this process.
    record_io::platform::open_result other = record_io::platform::open_read_write(dir.file(r.held).c_str(), true);
    ASSERT_NE(other.handle, record_io::platform::invalid_handle);
    ASSERT_EQ(record_io::platform::hold_exclusive(other.handle), 0);
    auto run = test_support::run_program(dir.path().string());
    (void)record_io::platform::close_file(other.handle);
    EXPECT_EQ(run.exit_code, r.exit_code) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.in")) == r.atoms) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.data")) == r.grid) << r.name;
  }
}

// Two holders in one process are two file descriptions: the second is refused too, and
// the hold ends with the close.
TEST(Reliability, HoldIsPerOpenFileAndEndsWithTheClose) {
  namespace platform = record_io::platform;
  temp_dir dir;
  write_file(dir.file("f"), "x");
  platform::open_result first = platform::open_read_write(dir.file("f").c_str(), true);
  platform::open_result second = platform::open_read_write(dir.file("f").c_str(), true);
  EXPECT_EQ(platform::hold_exclusive(first.handle), 0);
  EXPECT_EQ(platform::hold_exclusive(first.handle), 0);  // holding again is no conflict
  EXPECT_EQ(platform::hold_exclusive(second.handle), ETXTBSY);
  (void)platform::close_file(first.handle);
  EXPECT_EQ(platform::hold_exclusive(second.handle), 0);
  (void)platform::close_file(second.handle);
}

namespace {

// A structure file that is a FIFO, fed by this process. The FIFO is held open for
// reading and writing here, so that neither side waits for the other to open it and
// what is written stays in it until the run reads it, however late the run starts.
class structure_fifo {
 public:
  structure_fifo(const std::string& path, const std::string& bytes) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    handle_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (handle_ < 0) return;
    // Room for all the bytes, so that writing them never waits for the reader.
    if (::fcntl(handle_, F_SETPIPE_SZ, static_cast<int>(bytes.size())) < 0 ||
        ::write(handle_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      close();
    }
  }
  ~structure_fifo() { close(); }
  bool ready() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  // The last writer gone: the run reads what is left, then the end of the file.
  void close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
  }

 private:
  int handle_ = -1;
};

constexpr int stop_signals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,   SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// A run started in the background (the batch run, or the command `arguments` give),
// its standard output a pipe read here and its standard error captured in a file, with
// the `environment` settings ("NAME=value") added. Every stop signal is at its default
// for it, whatever this process inherited, but those `ignored`.
class background_run {
 public:
  explicit background_run(const std::string& directory, std::vector<std::string> arguments = {},
                          std::vector<int> ignored = {}, std::vector<std::string> environment = {})
      : console_(open_console()),
        child_(
            [this, &arguments, &ignored, &environment] {
              for (int s : stop_signals) std::signal(s, SIG_DFL);
              for (int s : ignored) std::signal(s, SIG_IGN);
              for (std::string& setting : environment) ::putenv(setting.data());
              if (::dup2(console_[1], 1) < 0) ::_exit(121);
              std::vector<char*> argv{const_cast<char*>(RGM_PROGRAM)};
              for (std::string& a : arguments) argv.push_back(a.data());
              argv.push_back(nullptr);
              ::execv(RGM_PROGRAM, argv.data());
              ::_exit(122);
            },
            directory) {
    ::close(console_[1]);
  }
  ~background_run() { ::close(console_[0]); }
  // Reads the console until it holds `line` (CR LF included): the run has finished that
  // WRITE. false when the run ended without it.
  bool console_reached(const std::string& line) {
    while (out_.find(line) == std::string::npos) {
      if (!read_console()) return false;
    }
    return true;
  }
  pid_t pid() const { return child_.pid(); }
  // Writes `bytes` into `fifo`, a FIFO the run reads, as the run takes them, its
  // console read meanwhile; false when the run ends before it has taken them all.
  bool feed(int fifo, const std::string& bytes) {
    const int flags = ::fcntl(fifo, F_GETFL);
    if (flags < 0 || ::fcntl(fifo, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    std::size_t at = 0;
    for (bool running = true; running && at < bytes.size();) {
      const ssize_t n = ::write(fifo, bytes.data() + at, bytes.size() - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        pollfd waits[2] = {{fifo, POLLOUT, 0}, {console_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) > 0 && waits[1].revents != 0) running = read_console();
      }
    }
    (void)::fcntl(fifo, F_SETFL, flags);
    return at == bytes.size();
  }

  // Whether the run has not ended yet; does not wait.
  bool running() {
    test_support::run_result ignored;
    return !child_.ended(ignored, false);
  }

  // Sends `signal` once and waits for the end of the run: a signal is seen also when it
  // comes just before a blocking read. Signal 0 sends nothing and just waits.
  test_support::run_result stop_with(int signal) {
    test_support::run_result r;
    if (signal != 0) ::kill(child_.pid(), signal);
    (void)child_.ended(r);
    while (read_console()) {
    }
    r.out = out_;
    return r;
  }

 private:
  // The console pipe: [0] read here, [1] the run's standard output.
  static std::array<int, 2> open_console() {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) std::abort();
    return ends;
  }
  // Appends what the console pipe holds next, waiting for it; false at its end.
  bool read_console() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(console_[0], chunk, sizeof chunk);
      if (n > 0) {
        out_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

  std::array<int, 2> console_;
  std::string out_;
  test_support::child_process child_;
};

const std::string read_rho_line = " Read rho, be patient ...\r\n";

// Whether process `pid` sleeps in system call `number` (SYS_openat) where a signal wakes
// it: /proc/PID/syscall names the call only while the process is off the processor, and
// /proc/PID/stat shows an interruptible sleep (S) before and after that look. The
// program opens no other file before its element file, so the one such sleep in openat
// is the open of an element file that is a FIFO without a writer.
bool asleep_in_system_call(pid_t pid, long number) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto state = [&] {
    const std::string stat = read_file(proc + "/stat");  // "PID (name) S ..."
    const std::size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
  };
  if (state() != 'S') return false;
  const std::string call = read_file(proc + "/syscall");  // "257 0xffffff9c ..." or "running"
  if (call.empty() || call[0] < '0' || call[0] > '9' || std::strtol(call.c_str(), nullptr, 10) != number) {
    return false;
  }
  return state() == 'S';
}

}  // namespace

// A stop signal while the run waits for more of its structure file (a FIFO fed by a
// program that has not finished): the run ends at once with a report that names the
// signal and the READ under way; the atoms file written before stays whole and no grid
// file is started. The FIFO holds half of the file, and the signal goes only once the
// console shows the last line before the grid values: from there the run can only read
// on, and that read waits for bytes that never come. Each signal whose default would
// end the process is sent once, wherever it lands: before the run's look at the stop
// flag, between that look and the read, or in the read.
TEST(Reliability, StopSignalWhileReadingTheStructure) {
  const reference_run& ref = reference();
  const std::string structure = read_file(example_dir + "/si.xsf");
  const std::string console_before_the_values = ref.out.substr(0, ref.out.find(read_rho_line) + read_rho_line.size());
  struct row {
    int signal;
    const char* name;
  } rows[] = {{SIGTERM, "SIGTERM"},   {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
              {SIGUSR1, "SIGUSR1"},   {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"},
              {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}};
  for (const row& r : rows) {
    temp_dir dir;
    std::filesystem::copy_file(example_dir + "/rhogridmapper.in", dir.file("rhogridmapper.in"));
    structure_fifo feed(dir.file("si.xsf"), structure.substr(0, structure.size() / 2));
    ASSERT_TRUE(feed.ready()) << r.name;
    background_run run(dir.path().string());
    ASSERT_TRUE(run.console_reached(read_rho_line)) << r.name;
    test_support::run_result ended = run.stop_with(r.signal);
    EXPECT_EQ(ended.exit_code, 255) << r.name;
    EXPECT_EQ(ended.err, report(system_banner, std::string("The run was stopped by signal ") + r.name + ".",
                                "READ(UNIT=10"))
        << r.name;
    EXPECT_EQ(ended.out, console_before_the_values) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.in")) == ref.atoms) << r.name;
    EXPECT_FALSE(exists(dir, "si.data")) << r.name;
  }
}

// The convert command stops the same way, and the file under way leaves no pair that
// looks whole: its new atoms file stays, the grid file of an earlier run is removed.
TEST(Reliability, StopSignalWhileConvertReadsAFile) {
  const reference_run& ref = convert_reference();
  const std::string structure = read_file(example_dir + "/si.xsf");
  temp_dir dir;
  write_file(dir.file("si.data"), "grid file of an earlier run");
  structure_fifo feed(dir.file("si.xsf"), structure.substr(0, structure.size() / 2));
  ASSERT_TRUE(feed.ready());
  background_run run(dir.path().string(), {"convert", "si.xsf"});
  ASSERT_TRUE(run.console_reached(read_rho_line));
  test_support::run_result ended = run.stop_with(SIGTERM);
  EXPECT_EQ(ended.exit_code, 255);
  const std::string stopped = report(system_banner, "The run was stopped by signal SIGTERM.", "READ(UNIT=10");
  EXPECT_EQ(ended.err.substr(0, stopped.size()), stopped) << ended.err;
  EXPECT_TRUE(ended.err.ends_with("  si.data of an earlier run was removed: it would not match the new si.in\n"))
      << ended.err;
  EXPECT_TRUE(read_file(dir.file("si.in")) == ref.atoms);
  EXPECT_FALSE(exists(dir, "si.data"));
}

// A stop signal ends the convert command also when it goes on past failed files: the
// file under way is a FIFO holding the header and half the values of a cube, and the
// signal goes once the console shows the last line before the values. The file after
// it is never begun, and no line of failed files follows the report.
TEST(Reliability, StopSignalEndsAConvertThatKeepsGoing) {
  std::string cube = "t\n\n1 0.0 0.0 0.0\n6 0.5 0 0\n6 0 0.5 0\n6 0 0 0.5\n8 8.0 1.0 1.0 1.0\n";
  for (int i = 0; i < 6 * 6 * 6; ++i) cube += " 1.5\n";  // more records than the format is told by
  temp_dir dir;
  write_file(dir.file("after.cube"), cube);
  structure_fifo feed(dir.file("first.cube"), cube.substr(0, cube.size() / 2));
  ASSERT_TRUE(feed.ready());
  background_run run(dir.path().string(), {"convert", "--keep-going", "first.cube", "after.cube"});
  ASSERT_TRUE(run.console_reached(read_rho_line));
  test_support::run_result ended = run.stop_with(SIGTERM);
  EXPECT_EQ(ended.exit_code, 255);
  EXPECT_EQ(ended.err, report(system_banner, "The run was stopped by signal SIGTERM.", "READ(UNIT=10"));
  EXPECT_TRUE(read_file(dir.file("first.in")).ends_with(" !EOB\r\n"));
  EXPECT_FALSE(exists(dir, "first.data"));
  EXPECT_FALSE(exists(dir, "after.in"));
  EXPECT_EQ(ended.out.find("job done"), std::string::npos);
}

// A FIFO as structure file is read to its end: once its writer closes, the run goes on
// and converts it as it does a regular file. The writer closes once the run has begun
// on the grid, so the run has opened the FIFO and waits for the rest of it.
TEST(Reliability, StructureFileFromAFifo) {
  const reference_run& ref = reference();
  temp_dir dir;
  std::filesystem::copy_file(example_dir + "/rhogridmapper.in", dir.file("rhogridmapper.in"));
  structure_fifo feed(dir.file("si.xsf"), read_file(example_dir + "/si.xsf"));
  ASSERT_TRUE(feed.ready());
  background_run run(dir.path().string());
  ASSERT_TRUE(run.console_reached(read_rho_line));
  feed.close();
  test_support::run_result ended = run.stop_with(0);
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  EXPECT_EQ(ended.out, ref.out);
  EXPECT_TRUE(read_file(dir.file("si.in")) == ref.atoms);
  EXPECT_TRUE(read_file(dir.file("si.data")) == ref.grid);
}

namespace {

// A structure file of one atom and a grid of n x n x n points, every value 0.5; its
// first line of values ends the returned `head`.
std::string structure_of_points(int n, std::size_t& head) {
  const std::string count = std::to_string(n);
  std::string text = "CRYSTAL\nPRIMVEC\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\nPRIMCOORD\n 1 1\n14 0.0 0.0 0.0\n"
                     "BEGIN_BLOCK_DATAGRID3D\n g\n DATAGRID_3D_g\n " +
                     count + " " + count + " " + count + "\n 0 0 0\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\n";
  const long points = static_cast<long>(n) * n * n;
  for (long i = 0; i < points; ++i) text += i % 6 == 5 ? " 0.5\n" : " 0.5";
  head = text.find('\n', text.find(" 0.5")) + 1;
  return text + "\n END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n";
}

}  // namespace

// A second run on a data set that another run is converting is refused once its atoms
// file is written, at every grid size (from 81 x 81 x 81 points the grid is read into
// the grid file's own pages, named only at the end): the report, its own atoms file,
// and the other run's grid file as that run has it (empty, or an earlier run's). The
// first run is held in the read of its grid values, its structure file a FIFO fed up to
// the first line of values, where it can only wait; the second reads the same data set
// from a regular file that has taken the FIFO's name. Fed the rest, the first run then
// converts the data set as if it had been alone.
TEST(Reliability, SecondRunOnADataSetUnderWayIsRefused) {
  struct row {
    const char* name;
    int points;
    bool convert, earlier_grid;
  } rows[] = {
      {"small grid", 5, false, false},
      {"large grid", 81, false, false},
      {"small grid over an earlier grid file", 5, false, true},
      {"large grid over an earlier grid file", 81, false, true},
      {"small grid, convert", 5, true, false},
      {"large grid over an earlier grid file, convert", 81, true, true},
  };
  const std::string earlier = "grid file of an earlier run";
  for (const row& r : rows) {
    std::size_t head = 0;
    const std::string structure = structure_of_points(r.points, head);
    const std::vector<std::string> arguments =
        r.convert ? std::vector<std::string>{"convert", "si.xsf"} : std::vector<std::string>{};
    const auto run_alone = [&](const temp_dir& d) {
      return r.convert ? convert_support::run_convert(d, {"si.xsf"}) : test_support::run_program(d.path().string());
    };
    const auto prepare = [&](const temp_dir& d) {
      if (!r.convert) write_file(d.file("rhogridmapper.in"), "\n   1\nsi\n");
      if (r.earlier_grid) write_file(d.file("si.data"), earlier);
    };
    temp_dir alone;
    prepare(alone);
    write_file(alone.file("si.xsf"), structure);
    const test_support::run_result ref = run_alone(alone);
    ASSERT_EQ(ref.exit_code, 0) << r.name << ": " << ref.err;
    const std::size_t entries = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(alone.path()), {}));

    temp_dir dir;
    prepare(dir);
    structure_fifo feed(dir.file("si.xsf"), structure.substr(0, head));
    ASSERT_TRUE(feed.ready()) << r.name;
    background_run first(dir.path().string(), arguments);
    ASSERT_TRUE(first.console_reached(read_rho_line)) << r.name;
    write_file(dir.file("si.xsf.new"), structure);
    ASSERT_EQ(::rename(dir.file("si.xsf.new").c_str(), dir.file("si.xsf").c_str()), 0) << r.name;

    const test_support::run_result second = run_alone(dir);
    EXPECT_EQ(second.exit_code, 255) << r.name;
    // convert names the file the host refused; the batch's standard error, a file here,
    // holds the report alone.
    EXPECT_EQ(second.err, report(system_banner, held_text, "WRITE(UNIT=11") +
                              (r.convert ? "  si.data: held by another process\n" : ""))
        << r.name;
    EXPECT_EQ(second.out, ref.out.substr(0, ref.out.find(" Cell Volume"))) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.in")) == read_file(alone.file("si.in"))) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.data")) == (r.earlier_grid ? earlier : "")) << r.name;

    EXPECT_TRUE(first.feed(feed.handle(), structure.substr(head))) << r.name;
    feed.close();
    const test_support::run_result ended = first.stop_with(0);
    EXPECT_EQ(ended.exit_code, 0) << r.name << ": " << ended.err;
    EXPECT_EQ(ended.out, ref.out) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.in")) == read_file(alone.file("si.in"))) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.data")) == read_file(alone.file("si.data"))) << r.name;
    // No name but the inputs and outputs: nothing the second run began is left.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {})), entries)
        << r.name;
  }
}

// A stop signal the run was started with ignored (nohup's SIGHUP, a background job's
// SIGINT and SIGQUIT) stays ignored: the run waiting for the rest of its FIFO goes on
// once it comes, and converts the file whole.
TEST(Reliability, AStopSignalIgnoredAtTheStartStaysIgnored) {
  const reference_run& ref = reference();
  for (int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    const std::string label = record_io::platform::signal_name(signal);
    temp_dir dir;
    std::filesystem::copy_file(example_dir + "/rhogridmapper.in", dir.file("rhogridmapper.in"));
    structure_fifo feed(dir.file("si.xsf"), read_file(example_dir + "/si.xsf"));
    ASSERT_TRUE(feed.ready()) << label;
    background_run run(dir.path().string(), {}, {signal});
    ASSERT_TRUE(run.console_reached(read_rho_line)) << label;
    ::kill(run.pid(), signal);  // discarded when it is sent: the run ignores it
    feed.close();
    test_support::run_result ended = run.stop_with(0);
    EXPECT_EQ(ended.exit_code, 0) << label << ": " << ended.err;
    EXPECT_EQ(ended.out, ref.out) << label;
    EXPECT_TRUE(read_file(dir.file("si.data")) == ref.grid) << label;
  }
}

// A stop signal that comes while records are being written: nothing more is handed to
// the host, and the file under way keeps exactly its complete records.
TEST(Reliability, StopSignalWhileWriting) {
  using namespace record_io;
  const std::string first_record = test_support::hex_bytes("04 00 00 00 07 00 00 00 04 00 00 00");
  std::string handed_over;  // the text records that filled the output window once
  for (std::size_t i = 0; i < 64 * 1024 / 12; ++i) handed_over += "0123456789\r\n";
  struct row {
    const char* name;
    std::function<void(const std::string&)> body;
    std::string err, file;
  } rows[] = {
      {"between pieces of a long record",
       [](const std::string& path) {
         open_unit(11, path, {}, unit_form::unformatted);
         write_unformatted_record(11, {std::int32_t{7}});
         static const std::string piece(1000, '\1');
         int pieces = 0;
         write_unformatted_record_streamed(11, 3000, [&] {
           if (++pieces == 2) std::raise(SIGTERM);
           return std::span<const char>(piece);
         });
       },
       report(system_banner, "The run was stopped by signal SIGTERM.", "WRITE(UNIT=11"), first_record},
      {"before a text record is handed over",
       [](const std::string& path) {
         open_unit(11, path, {});
         for (int i = 0; i < 6000; ++i) write_text_record(11, "0123456789");  // the window full once
         std::raise(SIGINT);
         for (int i = 0; i < 6000; ++i) write_text_record(11, "0123456789");
       },
       report(system_banner, "The run was stopped by signal SIGINT.", "WRITE(UNIT=11"), handed_over},
      {"before a console record",
       [](const std::string&) {
         std::raise(SIGHUP);
         write_text_record(default_unit, "not printed");
       },
       report(system_banner, "The run was stopped by signal SIGHUP.", "WRITE(UNIT=*"), ""},
  };
  for (const row& r : rows) {
    temp_dir dir;
    auto run = run_in_child(test_support::as_guarded_process([&] { r.body(dir.file("g.data")); }));
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_EQ(run.out, "") << r.name;
    EXPECT_TRUE(read_file(dir.file("g.data")) == r.file) << r.name << ": " << read_file(dir.file("g.data")).size();
  }
}

// Too little memory, wherever it runs out (a buffer of the record layer, a string of
// the program): the run ends with "Buffer allocation failed" and the usual cut-back,
// never an abort. The structure file holds a long CR LF line, so that the run needs a
// window and a rewritten record of several MB; the address space limits step through
// the points where one or the other is refused.
TEST(Reliability, RefusedMemoryEndsTheRunWithAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit does not hold under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "an address space limit does not hold under AddressSanitizer";
#endif
#endif
  temp_dir dir;
  copy_example(dir);
  std::string structure = read_file(dir.file("si.xsf"));
  structure.insert(structure.find("BEGIN_BLOCK_DATAGRID3D"), std::string(6'000'000, ' ') + "\r\n");
  write_file(dir.file("si.xsf"), structure);
  const test_support::run_result full = test_support::run_program(dir.path().string());
  ASSERT_EQ(full.exit_code, 0) << full.err;
  const std::string atoms = read_file(dir.file("si.in")), grid = read_file(dir.file("si.data"));

  const std::string runtime = test_support::runtime_banner;
  const std::regex report_pattern(R"(\? RECORDIO Runtime Error:\n\? Buffer allocation failed\n(\? (OPEN|READ|WRITE)\(UNIT=[0-9]+,\.\.\.\n)?)");
  int refused = 0, refused_outside_a_statement = 0;
  for (rlim_t megabytes = 8; megabytes <= 48; megabytes += 2) {
    std::filesystem::remove(dir.file("si.in"));
    std::filesystem::remove(dir.file("si.data"));
    auto run = run_prepared(dir.path().string(), [&] {
      const rlimit limit{megabytes << 20, megabytes << 20};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(123);
    });
    const std::string at = std::to_string(megabytes) + " MB";
    if (run.exit_code == 0) {
      EXPECT_EQ(run.err, "") << at;
      EXPECT_TRUE(read_file(dir.file("si.data")) == grid) << at;
      continue;
    }
    ASSERT_EQ(run.exit_code, 255) << at << ": " << run.err;
    ++refused;
    if (run.err == report(runtime, "Buffer allocation failed")) ++refused_outside_a_statement;
    EXPECT_TRUE(std::regex_match(run.err, report_pattern)) << at << ": " << run.err;
    const std::string left = read_file(dir.file("si.in"));
    EXPECT_TRUE(left == whole_records(atoms, left.size())) << at;
    EXPECT_FALSE(exists(dir, "si.data")) << at;
  }
  EXPECT_GT(refused, 0);
  (void)refused_outside_a_statement;  // how many depends on where this build's buffers sit
}

// Memory refused to the program's own C++ objects (a string, a vector) meets no
// statement: the run ends with the report, without a statement line, never an abort.
TEST(Reliability, RefusedObjectMemoryEndsTheRunWithAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not call the new-handler";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator does not call the new-handler";
#endif
#endif
  using namespace record_io;
  temp_dir dir;
  write_file(dir.file("g.data"), "");
  auto run = test_support::run_guarded([&] {
    open_unit(11, dir.file("g.data"), {}, unit_form::unformatted);
    write_unformatted_record(11, {std::int32_t{1}});
    std::vector<char> huge(std::size_t{1} << 62);  // more than any host gives
    huge[0] = 1;
  });
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, report(test_support::runtime_banner, "Buffer allocation failed"));
  EXPECT_TRUE(read_file(dir.file("g.data")) == test_support::hex_bytes("04 00 00 00 01 00 00 00 04 00 00 00"));
}

namespace {

// A process that reads a FIFO to its end into a file, started before the run that
// writes into it: it waits in its open for the run's.
class fifo_reader {
 public:
  fifo_reader(const std::string& fifo, const std::string& into) : fifo_(fifo), into_(into) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int from = ::open(fifo.c_str(), O_RDONLY);
      const int to = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      char chunk[65536];
      ssize_t n;
      while ((n = ::read(from, chunk, sizeof chunk)) > 0) {
        if (::write(to, chunk, static_cast<std::size_t>(n)) != n) ::_exit(1);
      }
      ::_exit(n == 0 ? 0 : 1);
    }
  }
  // The bytes read; a reader still waiting for a writer is let go first.
  std::string bytes() {
    const int release = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return read_file(into_);
  }

 private:
  std::string fifo_, into_;
  pid_t pid_ = -1;
};

}  // namespace

// An output that is a FIFO is opened for writing from the start, so the records stream
// into the reader waiting at its other end: it gets every byte a regular file gets, in
// the batch run and from the convert command.
TEST(Reliability, OutputIntoAFifoWithAReader) {
  struct row {
    const char* fifo;
    bool convert;
  } rows[] = {{"si.in", false}, {"si.data", false}, {"si.in", true}, {"si.data", true}};
  for (const row& r : rows) {
    const std::string label = std::string(r.fifo) + (r.convert ? ", convert" : ", batch");
    const reference_run& ref = r.convert ? convert_reference() : reference();
    temp_dir dir;
    copy_example(dir);
    ASSERT_EQ(::mkfifo(dir.file(r.fifo).c_str(), 0600), 0);
    fifo_reader reader(dir.file(r.fifo), dir.file("read"));
    auto run =
        r.convert ? convert_support::run_convert(dir, {"si.xsf"}) : test_support::run_program(dir.path().string());
    EXPECT_EQ(run.exit_code, 0) << label << ": " << run.err;
    EXPECT_EQ(run.out, ref.out) << label;
    EXPECT_TRUE(reader.bytes() == (std::string_view(r.fifo) == "si.in" ? ref.atoms : ref.grid)) << label;
  }
}

// An input that is a FIFO fed by a program started before the run (dd, waiting in its
// open for a reader) is never opened to see whether it exists: the only reader the
// feeder meets is the run's, so it never dies of a closed pipe and the run never waits
// for a writer that is gone. Fifty runs each: the control file and the structure file
// of the batch run, and a file named to the convert command.
TEST(Reliability, InputFromAFifoFedByDd) {
  struct row {
    const char* fifo;
    bool convert;
  } rows[] = {{"rhogridmapper.in", false}, {"si.xsf", false}, {"si.xsf", true}};
  for (const row& r : rows) {
    const reference_run& ref = r.convert ? convert_reference() : reference();
    for (int attempt = 0; attempt < 50; ++attempt) {
      const std::string label = std::string(r.fifo) + (r.convert ? ", convert" : ", batch") + ", run " +
                                std::to_string(attempt);
      temp_dir dir;
      copy_example(dir);
      std::filesystem::remove(dir.file(r.fifo));
      ASSERT_EQ(::mkfifo(dir.file(r.fifo).c_str(), 0600), 0);
      const std::string source = example_dir + "/" + r.fifo;
      const pid_t feeder = ::fork();
      if (feeder == 0) {
        const std::string in = "if=" + source, out = "of=" + dir.file(r.fifo);
        ::execlp("dd", "dd", in.c_str(), out.c_str(), "status=none", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      background_run run(dir.path().string(), r.convert ? std::vector<std::string>{"convert", "si.xsf"}
                                                         : std::vector<std::string>{});
      int fed = 0;
      ::waitpid(feeder, &fed, 0);
      if (!(WIFEXITED(fed) && WEXITSTATUS(fed) == 0)) {
        // The feeder is gone without its bytes: let the run's open go, or it waits for ever.
        const int release = ::open(dir.file(r.fifo).c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) ::close(release);
      }
      EXPECT_TRUE(WIFEXITED(fed) && WEXITSTATUS(fed) == 0) << label << ": feeder status " << fed;
      test_support::run_result ended = run.stop_with(0);
      ASSERT_EQ(ended.exit_code, 0) << label << ": " << ended.err;
      EXPECT_EQ(ended.out, ref.out) << label;
      EXPECT_TRUE(read_file(dir.file("si.data")) == ref.grid) << label;
    }
  }
}

// A CPU-time limit (prlimit --cpu, ulimit -t) is a stop signal like the others: at the
// soft limit the run gets SIGXCPU, ends with its report and leaves complete records.
// The structure file is /dev/zero, a line without end that the run reads for ever
// (and never holds), so the limit always comes in that READ.
TEST(Reliability, CpuTimeLimitEndsTheRunWithAReport) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\nzero\n");
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.xsf"));
  auto run = run_in_child(
      [] {
        ::execl("/usr/bin/prlimit", "prlimit", "--cpu=1:60", RGM_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(122);
      },
      dir.path().string());
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.err, report(system_banner, "The run was stopped by signal SIGXCPU.", "READ(UNIT=10"));
}

// A stop signal before the run starts: the element file is a FIFO that nobody opens
// for writing, so the run's open of it waits for ever, and the signal goes once the run
// sleeps in that open, a state it cannot leave by itself. The open ends with the signal,
// and the run with the report, without a statement.
TEST(Reliability, StopSignalWhileReadingTheElementFile) {
  if (read_file("/proc/self/syscall").empty()) GTEST_SKIP() << "no /proc/PID/syscall to see where the run waits";
  temp_dir dir;
  copy_example(dir);
  ASSERT_EQ(::mkfifo(dir.file("my.elements").c_str(), 0600), 0);
  background_run run(dir.path().string(), {}, {}, {"RHOGRIDMAPPER_ELEMENTS=my.elements"});
  while (!asleep_in_system_call(run.pid(), SYS_openat)) {
    ASSERT_TRUE(run.running()) << "the run ended before it waited in the open of the element file";
    const timespec pause{0, 1'000'000};  // between two looks at /proc, not a wait for the run
    ::nanosleep(&pause, nullptr);
  }
  test_support::run_result ended = run.stop_with(SIGTERM);
  EXPECT_EQ(ended.exit_code, 255);
  EXPECT_EQ(ended.err, report(system_banner, "The run was stopped by signal SIGTERM."));
  EXPECT_EQ(ended.out, "");
  EXPECT_FALSE(exists(dir, "si.in"));
}
