// kestrion-cli.exe run as a user would: drive L mapped to a temp tree, the
// cache in a folder of its own, output read back from files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/windows/app_test_support.h"

namespace {

// The default status stays when the program couldn't start or was stopped after the time limit, so
// it can't be mistaken for the 0, 1 or 2 the tests expect.
struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::string readAll(const std::wstring& path) {
    // Binary mode keeps each \\r\\n as it was written, which the tests compare. A file that can't
    // be opened reads as empty text.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HANDLE inheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    // The TRUE makes the handle inheritable; without it the child couldn't use it as a standard
    // handle.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class KestrionCliExe : public ::testing::Test {
protected:
    TempTree tree{u'L'};
    // Holds the cache and the captured output, outside the tree behind L:, so that neither turns
    // up among the search results.
    TempTree scratch;

    void SetUp() override {
        ASSERT_TRUE(apptest::mapDrive(L'L', tree.nativePath().wstring()));
        // A cache of earlier runs must not answer for this tree.
        wchar_t previous[MAX_PATH] = {};
        hadCacheHome_ = GetEnvironmentVariableW(L"LOCALAPPDATA", previous, MAX_PATH) != 0;
        previousCacheHome_ = previous;
        // run() passes no environment block, so the child inherits this process's variables, this
        // one included. It has to be set before the child starts.
        SetEnvironmentVariableW(L"LOCALAPPDATA", scratch.nativePath().wstring().c_str());
    }

    void TearDown() override {
        // A null value removes the variable, so one that was unset before the test is unset again,
        // not left empty.
        SetEnvironmentVariableW(L"LOCALAPPDATA", hadCacheHome_ ? previousCacheHome_.c_str() : nullptr);
        apptest::unmapDrive(L'L');
    }

    Outcome run(const std::wstring& arguments) {
        const std::wstring outPath = scratch.nativePath("out.txt").wstring();
        const std::wstring errPath = scratch.nativePath("err.txt").wstring();
        const std::wstring exe = apptest::programFolder() + L"\\kestrion-cli.exe";
        // The quotes keep a program path with spaces as one argument. The line is a writable
        // string because CreateProcessW may change the buffer it is given.
        std::wstring line = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
        startup.hStdOutput = inheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        startup.hStdError = inheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
        PROCESS_INFORMATION process{};
        Outcome result;
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            // A program still running after 60 seconds is ended, and its status isn't read, so
            // result.status keeps its default and the test fails instead of hanging.
            if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
                GetExitCodeProcess(process.hProcess, &result.status);
            } else {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // These are this process's own handles. They have to stay open until CreateProcessW has
        // passed them on, and are closed on the failure path as well.
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
        result.out = readAll(outPath);
        result.err = readAll(errPath);
        return result;
    }

private:
    bool hadCacheHome_ = false;
    std::wstring previousCacheHome_;
};

TEST_F(KestrionCliExe, SearchesAMappedDriveAndPrintsTheEnginesJson) {
    tree.writeFile("foo.txt", "x");
    tree.writeFile("docs/food.md", "y");
    const Outcome result = run(L"search --drive L --json --limit 5 name:foo");
    ASSERT_EQ(result.status, 0u) << result.err;
    // rfind with position 0 tests for a prefix, so foo.txt must be the first result, ahead of
    // food.md. The path's backslash is doubled once by JSON and once more by the C++ literal.
    EXPECT_EQ(result.out.rfind("[{\"name\":\"foo.txt\",\"path\":\"L:\\\\foo.txt\"", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\"path\":\"L:\\\\docs\\\\food.md\""), std::string::npos) << result.out;
}

TEST_F(KestrionCliExe, ArgumentsOutsideTheCodePageStillMatch) {
    // The name is given here as UTF-8 bytes and in the query as UTF-16: \\xc3\\xa9 is U+00E9 and
    // \\xe6\\x97\\xa5 is U+65E5. The output is expected in UTF-8 again.
    tree.writeFile("caf\xc3\xa9-\xe6\x97\xa5.txt");
    const Outcome result = run(L"search --drive L --json caf\u00e9-\u65e5");
    ASSERT_EQ(result.status, 0u) << result.err;
    EXPECT_NE(result.out.find("\"name\":\"caf\xc3\xa9-\xe6\x97\xa5.txt\""), std::string::npos) << result.out;
}

TEST_F(KestrionCliExe, FindsTwoCopiesAsOneGroup) {
    // 1024 * 1024 bytes show as 1.0 MB. With two copies one can go, so the reclaimable size is 1.0
    // MB, not 2.0.
    const std::string content(1024 * 1024, 'd');
    tree.writeFile("a/copy-1.bin", content);
    tree.writeFile("b/copy-2.bin", content);
    const Outcome result = run(L"duplicates --drive L");
    ASSERT_EQ(result.status, 0u) << result.err;
    // The copies are listed in index order, which is the listing order of the folders.
    EXPECT_EQ(result.out.rfind("2 copies of 1.0 MB, 1.0 MB reclaimable\r\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\r\n  L:\\a\\copy-1.bin\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\r\n  L:\\b\\copy-2.bin\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Total reclaimable: 1.0 MB in 1 group\r\n"), std::string::npos) << result.out;
}

// The Windows way to ask for help, and a pipe's rows: one path a line.
TEST_F(KestrionCliExe, SlashQuestionMarkPrintsTheHelpAndAPipeGetsPaths) {
    Outcome result = run(L"/?");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
    tree.writeFile("caf\xc3\xa9.txt");
    result = run(L"search --drive L caf");
    EXPECT_EQ(result.status, 0u) << result.err;
    // Compares the whole output, so a heading, a count or a second row would fail it.
    EXPECT_EQ(result.out, "L:\\caf\xc3\xa9.txt\r\n");
    result = run(L"search --drive L nothing-like-this");
    // A search without a match prints nothing and ends with 1, not 0.
    EXPECT_EQ(result.status, 1u);
    EXPECT_EQ(result.out, "");
}

TEST_F(KestrionCliExe, UsageErrorsAndFailedOperationsHaveTheirOwnStatus) {
    Outcome result = run(L"search --limit 0 x");
    EXPECT_EQ(result.status, 2u);
    EXPECT_NE(result.err.find("--limit"), std::string::npos) << result.err;
    tree.writeFile("a.txt");
    // The open parenthesis is well-formed usage, but the search itself fails. Its status 1 is also
    // that of a search without matches, so the error text is what tells them apart.
    result = run(L"search --drive L regex:(abc");
    EXPECT_EQ(result.status, 1u);
    EXPECT_NE(result.err.find("Invalid regex query."), std::string::npos) << result.err;
}

}  // namespace
