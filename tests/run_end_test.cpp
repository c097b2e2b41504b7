// How a run ends: the failure report's exact bytes, the guard's status, and the files
// left behind. Each case is a run of its own inside the guard, in this process; only the
// run as another user needs a process of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include "record_io/host/fault_plan.h"
#include "record_io/host/platform.h"
#include "record_io/run_end.h"
#include "record_io/units.h"
#include "test_support.h"

using namespace record_io;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::run_guarded;
using test_support::temp_dir;
using record_io::run_settings;
using test_support::write_file;

using test_support::report;
using test_support::system_banner;
// Checks how a guarded run ends: its exit code (0 when it finishes, 255 when it fails), the exact
// bytes written to the error stream, and what is left in the files it touched. Each case hands a
// lambda to run_guarded in this process and reads back the result's exit_code, out and err. Faults
// are injected through platform::faults() from inside the body, just before the call they should
// hit. The one case that drops privileges runs the guard in a child process and passes its
// returned status to _exit.
const std::string& runtime = test_support::runtime_banner;

// Unit 11 is never closed, yet after the guard returns the file holds the whole record, so a run
// that finishes completes every open unit. Records on both the file and the console end in CRLF.
TEST(RunEnd, FinishedRunIsZeroSilentlyWithEveryFileComplete) {
  temp_dir dir;
  auto r = run_guarded([&] {
    open_unit(11, dir.file("a.in"), {});
    write_text_record(11, "kept");
    write_text_record(default_unit, "console line");
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "console line\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("a.in")), "kept\r\n");
}

// Each row is a run of its own that must end with status 255 and exactly the given report, with
// the statement and unit in its context line.
TEST(RunEnd, FailureReports) {
  temp_dir dir;
  write_file(dir.file("present.txt"), "1\n");
  struct row {
    const char* name;
    std::function<void()> body;
    std::string err;
  } rows[] = {
      {"end of file", [&] { open_unit(10, dir.file("empty.xsf"), {}); (void)read_text_record(10); },
       report(runtime, "Attempt to read past end of file", "READ(UNIT=10")},
      {"missing directory", [&] { open_unit(10, dir.file("no/such/dir.xsf"), {}); },
       report(system_banner, "The system cannot find the path specified.", "OPEN(UNIT=10")},
      {"empty name", [&] { open_unit(20, "     ", {}); },
       report(runtime, "Bad file specification", "OPEN(UNIT=20")},
      {"negative unit", [&] { open_unit(-5, "", {}); },
       report(runtime, "Bad file specification", "OPEN(UNIT=-5")},
      {"failed allocation of an array", [&] { fail_run(code::buffer_allocation_failed); },
       report(runtime, "Buffer allocation failed")},
      {"the caller's own text", [&] { fail_run_with_text("A text of the caller", statement_keyword::write, 11); },
       report(runtime, "A text of the caller", "WRITE(UNIT=11")},
      {"unit buffer cannot be allocated", [&] {
         // Set inside the body so it hits this run's open, which must report the refused buffer
         // with the OPEN context.
         platform::faults().fail_allocation_after = 0;
         open_unit(11, dir.file("x.in"), {});
       },
       report(runtime, "Buffer allocation failed", "OPEN(UNIT=11")},
      {"file held by another process", [&] {
         // ETXTBSY stands for a file in use; the HostErrorTexts table maps it to the
         // sharing-violation text.
         platform::faults().refuse_open_errno = ETXTBSY;
         open_unit(10, dir.file("present.txt"), {});
       },
       report(system_banner, "The process cannot access the file because it is being used by another process.",
              "OPEN(UNIT=10")},
      {"refused creation", [&] {
         platform::faults().refuse_open_errno = EACCES;
         open_unit(11, dir.file("new.in"), {});
       },
       report(system_banner, "Access Denied.", "OPEN(UNIT=11")},
      {"a directory as the file", [&] { open_unit(11, dir.path().string(), {}); },
       report(system_banner, "Access Denied.", "OPEN(UNIT=11")},
      {"console on a full device", [&] {
         // Writes to /dev/full fail with ENOSPC; dup2 puts it on descriptor 1, so the console
         // unit's write fails and the context names UNIT=*.
         int h = ::open("/dev/full", O_WRONLY);
         ::dup2(h, 1);
         ::close(h);
         write_text_record(default_unit, "x");
       },
       report(system_banner, "There is not enough space on the disk.", "WRITE(UNIT=*")},
  };
  // Rows set faults such as fail_allocation_after and still expect later rows' own reports, so
  // each run relies on starting without the previous row's faults.
  for (const row& r : rows) {
    auto result = run_guarded(r.body);
    EXPECT_EQ(result.exit_code, 255) << r.name;
    EXPECT_EQ(result.err, r.err) << r.name;
  }
  // The end-of-file row's open created the file empty, and the failure does not remove it.
  EXPECT_TRUE(std::filesystem::exists(dir.file("empty.xsf")));  // created empty, stays
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.in")));
}

// Host errors map onto a numeric code and a fixed text. Several errno values share one code, for
// example ENOENT and ENOTDIR both give 3. An errno with no entry keeps its own number and the
// strerror text, as the EIO row shows.
TEST(RunEnd, HostErrorTexts) {
  struct row {
    int error;
    std::int32_t code;
    std::string text;
  } rows[] = {
      {ENOENT, 3, "The system cannot find the path specified."},
      {ENOTDIR, 3, "The system cannot find the path specified."},
      {EACCES, 5, "Access Denied."},
      {EPERM, 5, "Access Denied."},
      {EROFS, 5, "Access Denied."},
      {EISDIR, 5, "Access Denied."},
      {ETXTBSY, 32, "The process cannot access the file because it is being used by another process."},
      {EDQUOT, 39, "The disk is full."},
      {ENOSPC, 112, "There is not enough space on the disk."},
      {EIO, EIO, std::strerror(EIO)},
  };
  for (const row& r : rows) {
    platform::system_message m = platform::system_text(r.error);
    EXPECT_EQ(m.code, r.code) << r.error;
    EXPECT_EQ(m.text, r.text) << r.error;
  }
}

// short.xsf does not exist, so it is created empty and the read fails. a.in starts with 5000
// bytes, so the expected contents show that the open cut the old file and that both records
// written before the failure are complete.
TEST(RunEnd, EarlierRecordsStayCompleteAfterAFailure) {
  temp_dir dir;
  write_file(dir.file("a.in"), std::string(5000, '#'));
  auto r = run_guarded([&] {
    open_unit(10, dir.file("short.xsf"), {});
    open_unit(11, dir.file("a.in"), {});
    write_text_record(11, "name");
    write_text_record(11, "   1.00000000000000");
    (void)read_text_record(10);
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(read_file(dir.file("a.in")), "name\r\n   1.00000000000000\r\n");
}

// With the read-write open refused, the unit is still connected for reading. Its first line
// "first" goes to the console as "first\r\n". The write to unit 10 then fails with Access Denied,
// and the file keeps every original byte, neither cut nor overwritten.
TEST(RunEnd, ReadOnlyInputIsReadButNeverWrittenOrCut) {
  temp_dir dir;
  write_file(dir.file("ro.xsf"), "first\nsecond\n");
  auto r = run_guarded([&] {
    platform::faults().refuse_open_errno = EACCES;  // the read-write open is refused
    open_unit(10, dir.file("ro.xsf"), {});
    std::string_view line = read_text_record(10);
    write_text_record(default_unit, line);
    write_text_record(10, "overwrite");
  });
  EXPECT_EQ(r.out, "first\r\n");
  EXPECT_EQ(r.err, report(system_banner, "Access Denied.", "WRITE(UNIT=10"));
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(read_file(dir.file("ro.xsf")), "first\nsecond\n");
}

// Real permissions instead of an injected fault: a root process switches to uid and gid 65534, so
// the file's read-only mode is enforced. The run must succeed and must not change the file.
TEST(RunEnd, ReadOnlyFileAsUnprivilegedUser) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  temp_dir dir;
  // The temporary directory is opened to everyone so the unprivileged child can reach the file.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  write_file(dir.file("ro.txt"), "only line\n");
  std::filesystem::permissions(dir.file("ro.txt"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  auto r = test_support::run_in_child([&] {
    // Status 99 marks a failed privilege drop, which the test reports as a nonzero exit.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(record_io::run_guarded({}, [&](const run_settings&) {
      open_unit(10, dir.file("ro.txt"), {});
      write_text_record(default_unit, read_text_record(10));
      close_unit(10);
    }));
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "only line\r\n");
  EXPECT_EQ(read_file(dir.file("ro.txt")), "only line\n");
}

// five_records is record 1 (a 4-byte length, three int32 values, and the 4-byte length again, 20
// bytes) followed by four 32-byte records of three doubles each, 148 bytes in all. Each row gives
// the byte at which the disk fills, and the file must end at the last record that was completed.
TEST(RunEnd, FullDiskDuringARecordLeavesTheCompletedRecords) {
  // Records 1 to 5 of a grid file, then a grid record that meets a full disk midway.
  const std::string five_records =
      hex_bytes("0C 00 00 00 03 00 00 00 03 00 00 00 03 00 00 00 0C 00 00 00") +
      hex_bytes("18 00 00 00") + std::string(24, '\0') + hex_bytes("18 00 00 00") +
      hex_bytes("18 00 00 00") + std::string(24, '\0') + hex_bytes("18 00 00 00") +
      hex_bytes("18 00 00 00") + std::string(24, '\0') + hex_bytes("18 00 00 00") +
      hex_bytes("18 00 00 00") + std::string(24, '\0') + hex_bytes("18 00 00 00");
  struct row {
    const char* name;
    std::int64_t disk_bytes;
    std::string file;
  } rows[] = {
      {"fails inside the grid record", 20 + 4 * 32 + 3000000, five_records},
      {"fails at once", 0, ""},
      {"fails inside record 3", 20 + 32 + 10, five_records.substr(0, 20 + 32)},
  };
  for (const row& c : rows) {
    temp_dir dir;
    // The 9,000,000-byte prefill is larger than anything the run writes, so any old byte that
    // survives past the written records would show.
    write_file(dir.file("g.data"), std::string(9'000'000, 'o'));
    auto r = run_guarded([&] {
      platform::faults().disk_full_after_bytes = c.disk_bytes;
      open_unit(11, dir.file("g.data"), {}, unit_form::unformatted);
      write_unformatted_record(11, {std::int32_t{3}, std::int32_t{3}, std::int32_t{3}});
      const double zero[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) write_unformatted_record(11, {std::span<const double>(zero, 3)});
      // Static so the span returned by each chunk call stays valid. The streamed record is
      // 8,000,000 bytes, drawn 1,000,000 at a time.
      static const std::string ones(1'000'000, '\1');
      write_unformatted_record_streamed(11, 8 * 1'000'000, [] { return std::span<const char>(ones); });
      close_unit(11);
    });
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_EQ(r.err, report(system_banner, "There is not enough space on the disk.", "WRITE(UNIT=11")) << c.name;
    // On a mismatch only the size is printed, not the multi-megabyte contents.
    EXPECT_TRUE(read_file(dir.file("g.data")) == c.file) << c.name << ": "
                                                         << read_file(dir.file("g.data")).size();
  }
}

// 1 << 31 is 2,147,483,648, one more than the largest signed 32-bit length. The chunk source
// aborts if it is ever called, so the length is rejected before any byte of the record is fetched.
// Only record 1 remains: length 4, value 1, length 4.
TEST(RunEnd, RecordTooLongForItsLengthFieldWritesNothingOfIt) {
  temp_dir dir;
  auto r = run_guarded([&] {
    open_unit(11, dir.file("g.data"), {}, unit_form::unformatted);
    write_unformatted_record(11, {std::int32_t{1}});
    write_unformatted_record_streamed(11, std::uint64_t{1} << 31, []() -> std::span<const char> { std::abort(); });
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, report(runtime, "Record too long for its 32-bit length field", "WRITE(UNIT=11"));
  EXPECT_EQ(read_file(dir.file("g.data")), hex_bytes("04 00 00 00 01 00 00 00 04 00 00 00"));
}

TEST(RunEnd, DivisionByZeroDoesNotStopTheRun) {
  double q = 0, n = 0;
  auto r = run_guarded([&] {
    // volatile keeps the divisions from being folded at compile time, so they happen inside the
    // run.
    volatile double zero = 0.0;
    q = 1.0 / zero;
    n = zero / zero;
  });
  EXPECT_EQ(r.exit_code, 0);
  // The run ends with status 0 and with plain IEEE results: positive infinity, and a NaN that is
  // unequal to itself.
  EXPECT_GT(q, 1e308);
  EXPECT_NE(n, n);
}

// The failed read unwinds straight to the guard, so "never" is not written while "kept" survives.
// The second run can then reopen unit 11 without a conflict.
TEST(RunEnd, FailureUnwindsToTheGuardAndTheNextRunStartsClean) {
  temp_dir dir;
  auto failed = run_guarded([&] {
    open_unit(11, dir.file("a.in"), {});
    write_text_record(11, "kept");
    open_unit(10, dir.file("empty.xsf"), {});
    (void)read_text_record(10);
    write_text_record(11, "never");
  });
  EXPECT_EQ(failed.exit_code, 255);
  EXPECT_EQ(read_file(dir.file("a.in")), "kept\r\n");
  // The guard closed every unit: the same numbers connect afresh.
  auto next = run_guarded([&] {
    open_unit(11, dir.file("b.in"), {});
    write_text_record(11, "again");
  });
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(read_file(dir.file("b.in")), "again\r\n");
}

// fail_run's exception can be caught as std::bad_alloc. Rethrowing it lets the guard still turn it
// into the run's report and status 255.
TEST(RunEnd, RefusedAllocationIsARunFailureAndABadAlloc) {
  bool caught_as_bad_alloc = false;
  auto r = run_guarded([&] {
    try {
      fail_run(code::buffer_allocation_failed, statement_keyword::read, 10);
    } catch (const std::bad_alloc&) {
      caught_as_bad_alloc = true;
      throw;
    }
  });
  EXPECT_TRUE(caught_as_bad_alloc);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, report(runtime, "Buffer allocation failed", "READ(UNIT=10"));
}

// The disk fills after 100,005 bytes, and each line is 12 bytes. 8333 lines take 99,996 bytes and
// the 8334th would need 100,008, so that partial line is dropped and the file ends on a whole CRLF
// line.
TEST(RunEnd, FullDiskInATextFileLeavesWholeLines) {
  temp_dir dir;
  auto r = run_guarded([&] {
    platform::faults().disk_full_after_bytes = 100000 + 5;
    open_unit(11, dir.file("a.in"), {});
    for (int i = 0; i < 20000; ++i) write_text_record(11, "0123456789");  // 12 bytes a line
    close_unit(11);
  });
  EXPECT_EQ(r.err, report(system_banner, "There is not enough space on the disk.", "WRITE(UNIT=11"));
  std::string file = read_file(dir.file("a.in"));
  EXPECT_EQ(file.size(), 100000u / 12 * 12);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
}

// A part of a run that fails is reported as the guard reports a failure (the context
// line included) and closed the same way, and the run goes on with its next part;
// what every later part would meet too ends the run at once.
TEST(RunEnd, FailedPartIsReportedAndTheRunGoesOn) {
  // Part one writes "kept" and then fails in one of several ways, and part two writes its own
  // file. With goes_on set, the parts return false and then true and the run exits 0. Otherwise
  // neither part returns, the run ends with 255, and second.in gets no record.
  temp_dir dir;
  write_file(dir.file("empty.txt"), "");
  // With failure_notes on, the failed read of an empty file adds this context line after the
  // report.
  const std::string empty_context = "  in " + dir.file("empty.txt") + ": the file is empty\n";
  struct row {
    const char* name;
    std::function<void()> failure;
    bool goes_on;
    std::string err;
  } rows[] = {
      {"a read of the part's file", [&] { open_unit(10, dir.file("empty.txt"), {}); (void)read_text_record(10); },
       true, report(runtime, "Attempt to read past end of file", "READ(UNIT=10") + empty_context},
      {"the caller's own text", [] { fail_run_with_text("Not a known file", statement_keyword::read, 10); }, true,
       report(runtime, "Not a known file", "READ(UNIT=10")},
      {"a refused write to a file", [] { fail_run_host(ENOSPC, statement_keyword::write, 11); }, true,
       report(system_banner, "There is not enough space on the disk.", "WRITE(UNIT=11")},
      {"memory refused", [] { fail_run(code::buffer_allocation_failed, statement_keyword::read, 10); }, false,
       report(runtime, "Buffer allocation failed", "READ(UNIT=10")},
      {"a stop signal",
       [] { throw run_failure(run_failure::kind::stopped, 0, SIGTERM, statement_keyword::write, 11); }, false,
       report(system_banner, "The run was stopped by signal SIGTERM.", "WRITE(UNIT=11")},
      {"a refused console write", [] { fail_run_host(EPIPE, statement_keyword::write, default_unit); }, false,
       report(system_banner, "Broken pipe", "WRITE(UNIT=*")},
  };
  // The same settings go to the guard, to each part, and to each open.
  run_settings notes;
  notes.failure_notes = true;
  for (const row& r : rows) {
    std::vector<bool> completed;
    auto result = run_guarded(
        [&] {
          completed.push_back(run_part_guarded(notes, [&] {
            open_unit(11, dir.file("first.in"), notes);
            write_text_record(11, "kept");
            r.failure();
          }));
          completed.push_back(run_part_guarded(notes, [&] {
            open_unit(11, dir.file("second.in"), notes);
            write_text_record(11, "second");
          }));
        },
        notes);
    EXPECT_EQ(result.err, r.err) << r.name;
    EXPECT_EQ(result.exit_code, r.goes_on ? 0 : 255) << r.name;
    const std::vector<bool> parts_returned = r.goes_on ? std::vector<bool>{false, true} : std::vector<bool>{};
    EXPECT_EQ(completed, parts_returned) << r.name;
    EXPECT_EQ(read_file(dir.file("first.in")), "kept\r\n") << r.name;
    EXPECT_EQ(read_file(dir.file("second.in")), r.goes_on ? "second\r\n" : "") << r.name;
    // Removed so the next row's check on second.in sees only that row's writes; first.in is cut by
    // its own open each row.
    std::filesystem::remove(dir.file("second.in"));
  }
}

// A caller that handles signals itself (a fuzz engine's SIGALRM timer) keeps its
// handlers when it says so; by default the guard takes them for the run.
TEST(RunEnd, StopSignalsLeftToACallerThatHandlesThem) {
  // A capture-less lambda converts to a plain handler pointer, which is compared after each run to
  // see whose handler is installed.
  struct sigaction callers {};
  callers.sa_handler = [](int) {};
  sigemptyset(&callers.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &callers, &before), 0);
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken by the run" : "left to the caller");
    // The caller's handler is put back before each pass, because a run that takes the signals
    // leaves its own handler behind.
    ASSERT_EQ(::sigaction(SIGALRM, &callers, nullptr), 0);
    run_settings settings;
    settings.stop_signals = taken;
    EXPECT_EQ(record_io::run_guarded(settings, [](const run_settings&) {}), 0);
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGALRM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler == callers.sa_handler, !taken);
  }
  // Puts back the disposition SIGALRM had before the test.
  ASSERT_EQ(::sigaction(SIGALRM, &before, nullptr), 0);
}
