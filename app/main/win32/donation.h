// The donation page of the tray menu: a build setting (KESTRION_DONATE_URL),
// empty unless the build gives one; the menu entry is disabled when empty.
#pragma once

#ifndef KESTRION_DONATE_URL
#define KESTRION_DONATE_URL L""
#endif

inline constexpr const wchar_t* donationAddress = KESTRION_DONATE_URL;
