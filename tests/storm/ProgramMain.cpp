// The program's own main routine under another name, so that a test can run the whole program, from its first
// call to its DosExit, in a child process of its own while the test's threads watch it.
#define main VoltrixMain
#include "app/Main.cpp"
