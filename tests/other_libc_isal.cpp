// A stand-in for the gzip library, as a program linked static meets it after the system's
// C library was upgraded: it has the functions the program asks for, and answers the C
// library's version question with a release no build has.
extern "C" {
const char* gnu_get_libc_version() { return "0.1"; }
int isal_inflate_init(void*) { return 0; }
int isal_inflate(void*) { return -1; }
void isal_gzip_header_init(void*) {}
int isal_read_gzip_header(void*, void*) { return -1; }
}
