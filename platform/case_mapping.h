#pragma once

// Simple Unicode upper-case mapping of one UTF-16 code unit (surrogates and
// units without a single-unit mapping stay as they are).
char16_t simpleUpperCase(char16_t unit);
