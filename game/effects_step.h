// The effects' part of a game step.
#pragma once

// Updates the particles, then the blood spots, then the trails: the order
// of a game step (a landing particle's blood is already counted down in the
// same step).
void G1_ProcessEffects();
