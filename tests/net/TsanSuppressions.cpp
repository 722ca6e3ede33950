// The fake servers of these tests run on cpp-httplib, a shared library built without the
// thread sanitizer: its own locking is invisible to it, so what it reports from inside that
// library is noise. Our code stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n"
           "race:libcpp-httplib.so\n";
}
