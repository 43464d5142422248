// A program that only carries the launcher's version strings, installed by the GPS tests.
int main() { return 0; }
