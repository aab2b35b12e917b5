/*
 * Hands every caller the same state, built once even when first calls race.
 */
#include "engine/core/engine_state.h"

EngineState& engineState() {
    static EngineState* state = new EngineState();
    return *state;
}
