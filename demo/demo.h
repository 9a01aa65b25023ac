// The demo sequence: main and the closing show.
#ifndef QUARVEL_DEMO_H
#define QUARVEL_DEMO_H

#include <stdint.h>

const int16_t WARP_PASSES = 8;

// Eight warp passes, then the white frame and the prompt.
void closing_show(void);

#endif
