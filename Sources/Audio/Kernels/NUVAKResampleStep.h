#pragma once
// The sample-rate steps of the 2x interpolator and decimator, around half-band
// filtering done by other kernels.
#include "Audio/Kernels/CNUVAKSchedule.h"

// 2n outputs (0) from n inputs (1): out[2i] = 2 in[i], out[2i + 1] = 0.
void NUVAK_interp2(const CNUVAKSchedule& s);
// n outputs (0) from 2n inputs (1): out[i] = in[2i].
void NUVAK_decim2(const CNUVAKSchedule& s);
// n outputs (0) from 2n inputs (1): out[i] = in[2i + 1].
void NUVAK_decim2s(const CNUVAKSchedule& s);
