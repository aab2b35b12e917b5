// The record lives apart from start-up, so that the settings, which read
// and write it, need nothing of the window's.
#include "app/main/win32/app_state.h"

AppState& appState() {
    static AppState* state = new AppState();
    return *state;
}
