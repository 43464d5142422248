// The stub program that compiles the tests' shared precompiled header (see cmake/helpers.cmake).
int main() { return 0; }
