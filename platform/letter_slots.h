// Per-drive-letter tables of providers that answer in place of the operating
// system (simulated volumes and change sources in tests).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <utility>

#include "base/ascii.h"

// 0 to 25 for a to z or A to Z; -1 for anything else.
inline int letterSlot(char16_t letter) {
    letter = asciiUpper(letter);
    return letter >= u'A' && letter <= u'Z' ? letter - u'A' : -1;
}

template <typename Provider>
class LetterSlots {
public:
    void set(char16_t letter, std::shared_ptr<Provider> provider) {
        const int slot = letterSlot(letter);
        if (slot < 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        byLetter_[slot] = std::move(provider);
    }
    std::shared_ptr<Provider> get(char16_t letter) {
        const int slot = letterSlot(letter);
        if (slot < 0) return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        return byLetter_[slot];
    }

private:
    std::mutex lock_;
    std::array<std::shared_ptr<Provider>, 26> byLetter_;
};
