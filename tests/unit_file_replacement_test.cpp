// A unit's file replaced by one filled through memory: the records it ends up holding,
// and the cases that leave the unit's file alone for the records to go through the unit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "record_io/record_io.h"
#include "test_support.h"

namespace {

using namespace record_io;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

}  // namespace

TEST(UnitFileReplacement, RecordsInPlaceOrTheUnitLeftAlone) {
  const std::string head = test_support::hex_bytes("0C 00 00 00 2F 00 00 00 3B 00 00 00 47 00 00 00 0C 00 00 00");
  const std::string payload = "sixteen bytes!!!";
  const std::string replaced = head + test_support::hex_bytes("10 00 00 00") + payload + test_support::hex_bytes("10 00 00 00");
  struct row {
    const char* label;
    bool symbolic_link, written_before, stop;
    bool replaces;
    std::string holds;  // what u.data holds after the unit is closed
  } rows[] = {
      {"a plain file", false, false, false, true, replaced},
      {"a symbolic link", true, false, false, false, "old"},
      {"a record written before", false, true, false, false, test_support::hex_bytes("04 00 00 00 01 00 00 00 04 00 00 00")},
      // Noted by the guard; the run would end at its next hand-over.
      {"a stop signal", false, false, true, false, "old"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    if (r.symbolic_link) {
      write_file(dir.file("target.data"), "old");
      ASSERT_EQ(::symlink("target.data", dir.file("u.data").c_str()), 0);
    } else {
      write_file(dir.file("u.data"), "old");
    }
    const auto result = test_support::run_in_child(test_support::as_guarded_process([&] {
      platform::mapped_file file;
      if (platform::make_mapped_file(dir.path().c_str(), 64, file) != 0) ::_exit(20);
      std::memcpy(static_cast<char*>(file.bytes) + head.size() + 4, payload.data(), payload.size());
      open_unit(11, dir.file("u.data"), run_settings{}, unit_form::unformatted, unit_use::output);
      if (r.written_before) write_unformatted_record(11, {1});
      if (r.stop) std::raise(SIGTERM);
      const bool done = replace_unit_file(11, file, head, payload.size());
      if (!r.stop) close_unit(11);
      platform::drop_mapped_file(file);
      std::fflush(nullptr);
      ::_exit(done ? 10 : 11);
    }));
    EXPECT_EQ(result.exit_code, r.replaces ? 10 : 11) << r.label << result.err;
    EXPECT_TRUE(read_file(dir.file("u.data")) == r.holds) << r.label << ": " << read_file(dir.file("u.data")).size();
    EXPECT_EQ(std::filesystem::is_symlink(dir.file("u.data")), r.symbolic_link) << r.label;
    // Nothing but the file (and the link's target): no temporary name left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), r.symbolic_link ? 2 : 1) << r.label;
  }
}
