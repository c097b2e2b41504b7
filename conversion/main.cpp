// The program's entry: no arguments, the control file does the rest.
#include "conversion/run_driver.h"

int main() { conversion::run_converter(); }
