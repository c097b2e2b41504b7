#include "conversion/conversion.h"

#include "record_io/run_end.h"

namespace conversion {

void run_converter() {
  record_io::start_run();
  record_io::finish_run();
}

}  // namespace conversion
