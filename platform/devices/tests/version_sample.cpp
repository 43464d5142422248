// A library whose only purpose is to carry version strings for the version tests.
extern "C" int hu_version_sample_answer() { return 42; }
