// The statement-level record layer, as its caller sees it, one statement at a time:
//
//   open_unit / close_unit                       units.h
//   read_formatted                               formatted_input.h
//   read_list_directed                           list_directed_input.h
//   read_record_values (a record's first values) record_values.h
//   write_formatted                              formatted_output.h
//   write_list_directed                          list_directed_output.h
//   write_unformatted_record(_streamed)          units.h
//   start_run / finish_run / fail_run            run_end.h
//
// No statement returns a status: every failure ends the run with a report on standard
// error and exit status 255 (run_end.h).
#pragma once

#include "record_io/formatted_input.h"
#include "record_io/formatted_output.h"
#include "record_io/list_directed_input.h"
#include "record_io/list_directed_output.h"
#include "record_io/record_values.h"
#include "record_io/host/platform.h"
#include "record_io/run_end.h"
#include "record_io/units.h"
