// The web engine's own code (a system library, not built with the sanitizers) frees some of its
// objects through a base class of another size; AddressSanitizer reports that as a mismatch when
// a web page goes. It is not ours to mend, so this test program, which shows conversation pages
// in the web engine, leaves that one check off.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}
