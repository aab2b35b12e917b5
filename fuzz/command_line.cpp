// The front end's command-line reader on arbitrary lines: no crash, and any
// text that does not end in a backslash, quoted and put after an option name,
// reads back to itself wherever the option stands in the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/main/command_line.h"
#include "base/utf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First line: a command line to read; the rest: a text to quote.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t newline = bytes.find('\n');
    const std::u16string line = utf8ToWide(bytes.substr(0, newline));
    const std::u16string text =
        newline == std::string_view::npos ? std::u16string() : utf8ToWide(bytes.substr(newline + 1));

    std::u16string value = u"stale";
    if (readOption(line, u"--query", value)) {
        if (value.size() > line.size()) std::abort();
    } else if (!value.empty()) {
        std::abort();
    }
    const CommandLineOptions options = readCommandLineOptions(line);
    if (options.pending != (line.find(u"--query=") != std::u16string::npos ||
                            line.find(u"--scope-folder=") != std::u16string::npos)) {
        std::abort();
    }

    if (text.empty() || text.back() == u'\\') return 0;
    // An unquoted value ends at a blank; the quoting must keep the whole text.
    const std::u16string quoted = quoteArgument(text);
    for (const std::u16string& built : {u"k.exe --query=" + quoted, u"k.exe --query=" + quoted + u" --scope-folder=x",
                                        u"k.exe" + buildRelaunchParameters(text, text)}) {
        const CommandLineOptions read = readCommandLineOptions(built);
        if (read.query != text) std::abort();
    }
    return 0;
}
