#pragma once

// Mouse state from a script: a queue of (point, button) samples that the host or a test fills.
// The sample at the front is the current one. Asking whether the button is still down (497)
// moves to the next sample and answers its button; once the script is exhausted the button reads
// up and the position stays at the last sample, so every tracking loop ends.
//
// User-interface thread only.

#include <cstddef>

#include "platform/toolbox/geometry.h"

// point counts from the top-left of the window raster (port pixels, not local coordinates).
void TbQueueMouseSample(TbPoint point, bool buttonDown);
void TbClearMouseScript();
std::size_t TbMouseSamplesLeft();

// --- 309: the current sample's position in the current port's local coordinates.
void TbMousePosition(TbPoint* out);

// --- 497: move to the next sample; non-zero while its button is down, 0 when none is left.
int TbMouseButtonHeld();
