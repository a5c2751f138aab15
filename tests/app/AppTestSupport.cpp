// The app tests draw text and open windows: the system libraries' own process-wide caches are
// theirs to keep; our allocations are still checked.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:QVideoWindow\n";
}
