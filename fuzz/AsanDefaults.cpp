// ASan's defaults for every fuzz target (ASAN_OPTIONS still overrides them).
// A quarantine of 16 MB instead of 256: freed memory comes back sooner, so inputs run on pages
// already mapped instead of faulting in fresh ones (most of a run's time for the targets that
// parse with libxml2 or build many strings). A use after free within one input is still caught.

extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
