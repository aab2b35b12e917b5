// The consent rules of the elevation flow, apart from the calls that ask the
// user and start the elevated copy.
#pragma once

#include <cstdint>
#include <optional>

// Stored answers of the "ElevationConsent" setting.
constexpr uint32_t consentAgreed = 1;
constexpr uint32_t consentDeclined = 2;

enum class ConsentStep {
    AlreadyElevated,  // nothing to ask or start
    Declined,         // stored "no": go on without rights, silently
    Relaunch,         // stored "yes": start the elevated copy without asking
    Ask,              // not asked yet (missing, not a DWORD, or another number)
};

ConsentStep consentStep(bool elevated, std::optional<uint32_t> storedConsent);

// How the consent flow ended, so that start-up knows whether to go on.
enum class ElevationOutcome {
    Elevated,         // this process has administrator rights
    Declined,         // asked now or before, the user said no
    RelaunchStarted,  // the elevated copy runs; this process should end
    RelaunchFailed,   // the copy could not be started (or the prompt was cancelled)
};

// Start-up goes on to the window for every outcome but a started relaunch.
inline bool continuesToWindow(ElevationOutcome outcome) { return outcome != ElevationOutcome::RelaunchStarted; }

// A relaunched copy may reach the single-instance gate before the copy that
// started it has let go; only an elevated process that the user agreed to
// elevate waits for that.
inline bool waitsForMutex(bool elevated, std::optional<uint32_t> storedConsent) {
    return elevated && storedConsent == consentAgreed;
}
