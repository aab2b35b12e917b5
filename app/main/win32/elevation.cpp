// The consent flow: ask once, remember the answer, start an elevated copy.
#include <windows.h>
#include <shellapi.h>

#include "app/main/win32/app_state.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"

// Decides whether this process goes on as it is or gives way to an elevated copy. ensureElevation
// combines isElevated with the stored answer, asks the user only when that settles nothing, stores
// the reply, and on a yes calls relaunchElevated, which passes the search text and scope folder
// along. isElevated tests membership in the built-in administrators group and gives false when the
// test itself fails, so a failure leads to the consent rules.
bool isElevated() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators)) {
        return false;
    }
    // A filtered token of an administrator carries the group for deny only,
    // so it is no member.
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

std::u16string currentRelaunchParameters() {
    // Read from the live window, which is why ensureElevation destroys the owner only after the
    // relaunch call.
    const SearchWindow& w = searchWindow();
    return buildRelaunchParameters(windowText(w.searchBox), w.scopeFolder);
}

bool relaunchElevated(HWND owner) {
    const std::u16string path = moduleFilePath();
    if (path.empty()) return false;
    const std::u16string parameters = currentRelaunchParameters();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    // This verb makes the shell ask for elevation; if the user cancels that prompt, the call fails
    // and the result is false.
    info.lpVerb = L"runas";
    info.lpFile = wide(path);
    info.lpParameters = parameters.empty() ? nullptr : wide(parameters);
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

ElevationOutcome ensureElevation(HWND owner) {
    const bool elevated = isElevated();
    switch (consentStep(elevated, readSettingDword(L"ElevationConsent"))) {
        case ConsentStep::AlreadyElevated:
            return ElevationOutcome::Elevated;
        case ConsentStep::Declined:
            return ElevationOutcome::Declined;
        case ConsentStep::Ask:
            if (MessageBoxW(owner,
                            L"In order for Kestrion to work perfectly, it needs administrator rights to launch. "
                            L"Do you agree?",
                            L"Kestrion elevation", MB_YESNO | MB_ICONQUESTION) != IDYES) {
                writeElevationConsent(consentDeclined);
                return ElevationOutcome::Declined;
            }
            // Stored before the relaunch, because the new copy may read it early: waitsForMutex
            // holds only when the consent reads as agreed. The answer also stays when the relaunch
            // fails, so the next start does not ask again.
            writeElevationConsent(consentAgreed);
            break;
        case ConsentStep::Relaunch:
            break;
    }
    if (!relaunchElevated(owner)) {
        MessageBoxW(owner, L"Unable to relaunch Kestrion as administrator.", L"Kestrion elevation",
                    MB_OK | MB_ICONERROR);
        return ElevationOutcome::RelaunchFailed;
    }
    if (owner) DestroyWindow(owner);
    return ElevationOutcome::RelaunchStarted;
}
