// A shared object loaded by the shared-library tests.
extern "C" __attribute__((visibility("default"))) int Q3VTestModuleTwice(int value) { return value * 2; }
