// The system's main under the name the runner calls: on the host the
// process entry belongs to the runner.
#define main quarvel_system_main
#include "demo/main.cpp"
