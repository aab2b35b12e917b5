/*
 * Gives the command line its Windows console, argument, time and path functions, with text held as
 * UTF-8 in std::string and converted to UTF-16 at the system calls that need it. prepareProcess
 * sets the console up and, when standard output is a console, puts a ConsoleBuffer behind
 * std::cout. Text written through C stdio does not pass through that buffer and relies on the
 * UTF-8 code page set there. onInterrupt stores the cleanup that onConsoleControl runs before it
 * ends the process.
 */
#include "cli/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

namespace {

// Standard output on a console: whole UTF-8 characters become UTF-16 for
// WriteConsoleW, which shows every name whatever the console's code page.
// Redirected output stays UTF-8 bytes.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    // The buffer sets no put area, so single characters arrive here one by one. For eof it returns
    // 0, because returning eof would report a failure.
    int overflow(int c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        if (pending_.size() >= 4096) writeWhole();
        return c == traits_type::eof() ? 0 : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<size_t>(count));
        if (pending_.size() >= 4096) writeWhole();
        return count;
    }
    int sync() override {
        writeWhole();
        return 0;
    }

private:
    void writeWhole() {
        // A character split between two writes waits for its last bytes.
        size_t whole = pending_.size();
        // Walks back over at most four bytes to the last character's lead byte and holds that
        // character back if it is incomplete. With E2 82 at the end, the lead is found at back 1
        // and needs 3 bytes but has 2, so whole shrinks by 2; once AC follows, all three go out.
        for (size_t back = 0; back < 4 && back < whole; ++back) {
            const auto byte = static_cast<unsigned char>(pending_[whole - 1 - back]);
            if ((byte & 0xC0) != 0x80) {
                const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (length > back + 1) whole -= back + 1;
                break;
            }
        }
        if (whole == 0) return;
        // The first call only measures: UTF-16 units differ in number from UTF-8 bytes.
        const int units = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
        if (units > 0) MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), units);
        DWORD written = 0;
        if (!wide.empty()) WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        pending_.erase(0, whole);
    }
    HANDLE console_;
    std::string pending_;
};

void (*interruptCleanup)() = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    static LONG once = 0;
    // Windows runs the handler on a thread of its own, so events can overlap; the atomic exchange
    // lets only the first one run the cleanup.
    if (InterlockedExchange(&once, 1) == 0 && interruptCleanup != nullptr) interruptCleanup();
    ExitProcess(130);
    return TRUE;
}

}  // namespace

void prepareProcess() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = GetStdHandle(which);
        DWORD mode = 0;
        // GetConsoleMode fails for a file or pipe, which leaves redirected streams alone. The
        // added mode makes the console obey escape sequences such as the line erase in
        // ProgressBar.
        if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        // Never freed: std::cout flushes into it as the process ends.
        std::cout.rdbuf(new ConsoleBuffer(output));
    }
}

void onInterrupt(void (*cleanup)()) {
    // Stored before the handler is registered, so an event that comes right after finds it.
    interruptCleanup = cleanup;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which cannot hold every name.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // The length of -1 makes the count include the closing NUL: "abc" gives 4 bytes, cut to 3
        // below. A failed conversion starts with one byte and so ends as an empty argument.
        std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        text.resize(text.size() - 1);
        // The Windows way to ask for help.
        if (text == "/?") text = "--help";
        arguments.push_back(std::move(text));
    }
    // CommandLineToArgvW returns one block that the caller must release with LocalFree.
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> readInputLine(const char* prompt) {
    if (prompt != nullptr) {
        std::cout << prompt << std::flush;
    }
    std::string line;
    // nullopt means the end of input; an empty line comes back as an empty string, so
    // runInteractive skips it and goes on.
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::tm localTime(std::time_t seconds) {
    std::tm parts{};
    // Microsoft's localtime_s takes the result first, the reverse of the C standard's order.
    localtime_s(&parts, &seconds);
    return parts;
}

std::string displayPath(const std::string& enginePath) { return enginePath; }

std::string enginePathOf(const std::string& typedPath) {
    std::error_code error;
    // Resolves against the current folder without requiring the path to exist; in C:\a, "..\b"
    // becomes C:\b after normalizing. An error gives an empty string.
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(typedPath), error);
    if (error) return {};
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

std::string noEnginePathReason(const std::string&) { return "not a path of this machine's drives"; }

std::filesystem::path fileSystemPath(const std::string& utf8Path) {
    // The char8_t string makes the path constructor read the bytes as UTF-8; a plain std::string
    // would be read in the ANSI code page.
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

std::string unmappedDriveText(char16_t) { return {}; }

// runInteractive calls both on a terminal, so they must exist here even though they do nothing.
void loadHistory() {}
void saveHistory() {}
