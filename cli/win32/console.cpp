#include "cli/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <iostream>

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void prepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = GetStdHandle(which);
        DWORD mode = 0;
        if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which cannot hold every name.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), bytes, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> readInputLine(const char* prompt) {
    if (prompt != nullptr) {
        std::cout << prompt << std::flush;
    }
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::tm localTime(std::time_t seconds) {
    std::tm parts{};
    localtime_s(&parts, &seconds);
    return parts;
}

std::string displayPath(const std::string& enginePath) { return enginePath; }

std::string enginePathOf(const std::string& typedPath) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(typedPath), error);
    if (error) return {};
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}
