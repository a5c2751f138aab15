// The app tests draw text through system libraries without frame pointers: allocations are traced
// with the slow unwinder so that the leak suppressions (those of the window fixture) can see
// which library asked for the memory.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}
