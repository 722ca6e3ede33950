// Libraries not built with ThreadSanitizer, whose own synchronisation it cannot see:
// - OpenAL Soft: its mixer and event threads hand data over through lock-free ring buffers, so
//   the copies into and out of them look like races.
// - cpp-httplib (the loopback servers): its reference counts and locking inside the shared
//   library are invisible, so what it reports from inside itself is noise.
// Only reports from inside those libraries are suppressed; our code stays checked.

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libopenal.so\n"
           "race:libopenal.so\n"
           "called_from_lib:libcpp-httplib.so\n"
           "race:libcpp-httplib.so\n";
}
