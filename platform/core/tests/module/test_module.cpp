// A small library for the module-loading tests.
extern "C" __attribute__((visibility("default"))) int HuModuleAnswer() { return 42; }
