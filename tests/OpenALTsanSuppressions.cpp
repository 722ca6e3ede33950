// OpenAL Soft is not built with ThreadSanitizer: its mixer and event threads hand data over
// through lock-free ring buffers whose atomics the sanitizer cannot see, so the copies into and
// out of them look like races. Only reports from inside that library are suppressed.

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libopenal.so\n"
           "race:libopenal.so\n";
}
