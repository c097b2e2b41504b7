// ISA-L's inflater, loaded on first use.
#include "record_io/decompress/gzip_library.h"

#include <dlfcn.h>

#include <cstring>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace record_io {

namespace {

struct loaded_library {
  gzip_functions functions;
  bool complete = false;
  std::string failure;
};

std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "the library could not be loaded";
}

template <typename F>
bool find_function(void* library, const char* name, F& into) {
  void* address = ::dlsym(library, name);
  if (address == nullptr) return false;
  into = reinterpret_cast<F>(address);
  return true;
}

loaded_library load() {
  loaded_library l;
  void* library = ::dlopen(RGM_GZIP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    l.failure = loader_error();
    return l;
  }
  gzip_functions& f = l.functions;
  l.complete = find_function(library, "isal_inflate_init", f.inflate_init) &&
               find_function(library, "isal_inflate", f.inflate) &&
               find_function(library, "isal_gzip_header_init", f.gzip_header_init) &&
               find_function(library, "isal_read_gzip_header", f.read_gzip_header);
  if (!l.complete) {
    l.failure = loader_error();
    ::dlclose(library);
    return l;
  }
#if defined(__GLIBC__)
  // A program linked static carries its own C library, and the one the library brings
  // must be the same release: one kept across an upgrade of the system is refused here
  // rather than run with two C libraries that disagree. (Linked shared, both are one.)
  const char* (*system_version)() = nullptr;
  if (find_function(library, "gnu_get_libc_version", system_version) &&
      std::strcmp(system_version(), ::gnu_get_libc_version()) != 0) {
    l.complete = false;
    l.failure = std::string("the system's C library is ") + system_version() + ", the program was built with " +
                ::gnu_get_libc_version() + ": build the program again";
  }
#endif
  return l;
}

const loaded_library& library() {
  static const loaded_library once = load();
  return once;
}

}  // namespace

const gzip_functions* gzip_library() { return library().complete ? &library().functions : nullptr; }

const std::string& gzip_library_failure() { return library().failure; }

}  // namespace record_io
