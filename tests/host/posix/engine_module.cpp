/*
 * Looks up an export by name in libkestrion.so beside the running test program. The library is
 * opened on the first call and its handle kept; a failed load or an unknown name gives null.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/host/engine_api.h"

void* engineExport(const char* name) {
    static void* module = [] {
        char self[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        // If the link cannot be read, "./x" is cut after its slash and the current folder is used.
        std::string folder = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string("./x");
        folder.resize(folder.rfind('/') + 1);
        return dlopen((folder + "libkestrion.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return module == nullptr ? nullptr : dlsym(module, name);
}
