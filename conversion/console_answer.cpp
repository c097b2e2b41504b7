// An answer on standard output, inside the run's guard so that a refused write is
// reported.
#include "conversion/console_answer.h"

#include "record_io/record_io.h"

namespace conversion {

int answer_on_console(std::string_view text) {
  return record_io::run_guarded({}, [text](const record_io::run_settings&) {
    if (int err = record_io::platform::write_bytes(record_io::platform::standard_output(), text.data(), text.size())) {
      record_io::fail_run_host(err, record_io::statement_keyword::write, record_io::default_unit);
    }
  });
}

}  // namespace conversion
