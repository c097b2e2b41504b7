// The statement-level record layer, as its caller sees it, one statement at a time:
//
//   open_unit / close_unit                       units.h
//   read_formatted                               formatted_input.h
//   read_list_directed(_leaving)                 list_directed_input.h
//   read_record_values (a record's first values),
//   at_end_of_file                               record_values.h
//   set_failure_hint (what a failed READ means)  failure_context.h
//   write_formatted                              formatted_output.h
//   write_list_directed                          list_directed_output.h
//   write_unformatted_record(_streamed)          units.h
//   replace_unit_file (records filled in memory) unit_file_replacement.h
//   run_guarded, run_part_guarded                run_end.h
//   fail_run and its kin, run_failure            run_failure.h
//
// No statement returns a status: every failure is a run_failure thrown where it is
// found, which unwinds to the guard of the run; the guard closes the units, writes the
// report on standard error and returns 255 (run_end.h).
#pragma once

#include "record_io/failure_context.h"
#include "record_io/formatted_input.h"
#include "record_io/formatted_output.h"
#include "record_io/list_directed_input.h"
#include "record_io/list_directed_output.h"
#include "record_io/record_values.h"
#include "record_io/host/platform.h"
#include "record_io/run_end.h"
#include "record_io/run_failure.h"
#include "record_io/unit_file_replacement.h"
#include "record_io/units.h"
