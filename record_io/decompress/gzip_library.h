// ISA-L's inflater, loaded when the first gzip input is met instead of at every start of
// the program: a run without a gzip input never maps, relocates or initialises it, and a
// machine without the library converts every other input and says so on a gzip one.
//
// gzip_library() -> the library's functions, loaded on the first call (any thread; the
//     load happens once), or nullptr when the library cannot be loaded or lacks one of
//     them. Never unloaded.
// gzip_library_failure() -> why gzip_library() is nullptr, as the loader says it:
//     "libisal.so.2: cannot open shared object file: No such file or directory",
//     "/opt/lib/libisal.so.2: invalid ELF header",
//     "/lib/libc.so.6: undefined symbol: isal_inflate_init"; and, for a program linked
//     static whose C library is not the release the library brings with it,
//     "the system's C library is 2.41, the program was built with 2.36: build the
//     program again"; "" when it loaded.
// The library is looked for by its ABI name (the soname of the build's library, say
// libisal.so.2) along the same paths as the libraries loaded at start (LD_LIBRARY_PATH,
// then the system's).
#pragma once

#include <isa-l/igzip_lib.h>

#include <string>

namespace record_io {

struct gzip_functions {
  decltype(&isal_inflate_init) inflate_init = nullptr;
  decltype(&isal_inflate) inflate = nullptr;
  decltype(&isal_gzip_header_init) gzip_header_init = nullptr;
  decltype(&isal_read_gzip_header) read_gzip_header = nullptr;
};

const gzip_functions* gzip_library();
const std::string& gzip_library_failure();

}  // namespace record_io
