/*
 * Turns the present rights and the stored answer into the next step; being elevated outranks a
 * stored refusal.
 */
#include "app/main/elevation_choice.h"

ConsentStep consentStep(bool elevated, std::optional<uint32_t> storedConsent) {
    if (elevated) return ConsentStep::AlreadyElevated;
    if (storedConsent == consentDeclined) return ConsentStep::Declined;
    if (storedConsent == consentAgreed) return ConsentStep::Relaunch;
    return ConsentStep::Ask;
}
