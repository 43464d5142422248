// The device C runtime's random number generator (same sequence as on the device, seed 1 at start).
#pragma once

namespace wce {

// rand(): 15-bit values from the runtime's linear congruential generator, shared by the process.
int CrtRand();
// srand(): restarts the sequence from the seed.
void CrtSrand(unsigned int seed);

}  // namespace wce
