// Text conversion at the engine's boundary: UTF-8 outside, UTF-16 inside.
// Ill-formed input is never an error; each bad sequence or lone surrogate
// becomes U+FFFD, so any bytes a host passes give some text.
#pragma once

#include <string>
#include <string_view>

std::u16string utf8ToWide(std::string_view text);

// Appends the UTF-16 form of text to out (listings decode names into one buffer).
void appendWide(std::u16string& out, std::string_view text);
std::string wideToUtf8(std::u16string_view text);

// Appends the UTF-8 form of text to out (the JSON writers build into one buffer).
void appendUtf8(std::string& out, std::u16string_view text);

// True when text is UTF-8 that utf8ToWide turns into UTF-16 and wideToUtf8
// gives back byte for byte: no bad sequence, overlong form or encoded surrogate.
bool isWellFormedUtf8(std::string_view text);

// True when text holds a surrogate unit without its partner, which
// wideToUtf8 can only write as U+FFFD.
bool holdsLoneSurrogate(std::u16string_view text);
