// The emulator library keeps a code bitmap when a run on the emulated 386
// ends inside a translated block (tests/support/lsan.supp, for runs in a
// child process): LeakSanitizer is told of it for the runs in this one.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
