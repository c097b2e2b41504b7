// A file of one layer that includes a header (RGM_HEADER, and RGM_SECOND_HEADER when
// given): it builds when the headers belong to the layer or to those below it, and does
// not when one is above it.
#include RGM_HEADER
#ifdef RGM_SECOND_HEADER
#include RGM_SECOND_HEADER
#endif
