// How rows look on standard output: on a terminal file names are shown with
// their controls escaped, one row per record, in colour unless NO_COLOR is
// set or TERM is dumb; redirected output keeps them exact.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/console.h"
#include "cli/host_text.h"

struct Style {
    bool terminal = isTerminal(stdout);
    bool colour = terminal && std::getenv("NO_COLOR") == nullptr &&
                  !(std::getenv("TERM") != nullptr && std::strcmp(std::getenv("TERM"), "dumb") == 0);
    std::string shown(const std::string& text) const { return terminal ? escapeControls(text) : text; }
    std::string name(const std::string& text) const {
        return colour ? "\x1b[1m" + shown(text) + "\x1b[0m" : shown(text);
    }
    std::string quiet(const std::string& text) const {
        return colour ? "\x1b[2m" + shown(text) + "\x1b[0m" : shown(text);
    }
    // An engine JSON text as written to standard output.
    std::string json(const std::string& text) const { return terminal ? terminalSafeJson(text) : text; }
};
