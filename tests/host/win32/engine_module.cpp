#include <windows.h>

#include <string>

#include "tests/host/engine_api.h"

namespace {

// Fills the import address table of a module loaded without import
// resolution (Wine maps an EXE loaded with LoadLibrary but binds nothing).
// On Windows the table is already bound and this rewrites the same values.
bool bindImports(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return true;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name != 0;
         ++import) {
        HMODULE library = LoadLibraryA(reinterpret_cast<const char*>(base + import->Name));
        if (library == nullptr) return false;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(
            base + (import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            FARPROC target = nullptr;
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                target = GetProcAddress(library, MAKEINTRESOURCEA(IMAGE_ORDINAL64(names->u1.Ordinal)));
            } else {
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                target = GetProcAddress(library, reinterpret_cast<const char*>(byName->Name));
            }
            if (target == nullptr) return false;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONGLONG>(target);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        }
    }
    return true;
}

// Applies the base relocations of a module mapped away from its preferred
// base when the loader has not (Wine maps an EXE loaded with LoadLibrary
// without relocating it, so every pointer in its constant data and tables
// would still point at the preferred base). One DIR64 slot tells whether the
// work is done: relocated, it points into the mapped image.
bool applyRelocations(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const ULONGLONG preferred = nt->OptionalHeader.ImageBase;
    const ULONGLONG actual = reinterpret_cast<ULONGLONG>(base);
    const ULONGLONG imageSize = nt->OptionalHeader.SizeOfImage;
    if (preferred == actual) return true;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (directory.VirtualAddress == 0 || directory.Size == 0) return false;

    auto forEachSlot = [&](auto&& visit) {
        unsigned char* block = base + directory.VirtualAddress;
        unsigned char* const end = block + directory.Size;
        while (block < end) {
            auto* header = reinterpret_cast<IMAGE_BASE_RELOCATION*>(block);
            if (header->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION)) break;
            auto* entries = reinterpret_cast<WORD*>(block + sizeof(IMAGE_BASE_RELOCATION));
            const size_t count = (header->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(WORD);
            for (size_t i = 0; i < count; ++i) {
                if ((entries[i] >> 12) != IMAGE_REL_BASED_DIR64) continue;
                if (!visit(reinterpret_cast<ULONGLONG*>(base + header->VirtualAddress + (entries[i] & 0xFFF)))) return;
            }
            block += header->SizeOfBlock;
        }
    };
    bool relocated = false;
    forEachSlot([&](ULONGLONG* slot) {
        relocated = *slot >= actual && *slot < actual + imageSize;
        return false;  // the first slot decides
    });
    if (relocated) return true;
    const ULONGLONG delta = actual - preferred;
    forEachSlot([&](ULONGLONG* slot) {
        DWORD old = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        *slot += delta;
        VirtualProtect(slot, sizeof *slot, old, &old);
        return true;
    });
    return true;
}

HMODULE loadProduct() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += L"kestrion.exe";
    HMODULE module = LoadLibraryW(path.c_str());
    if (module != nullptr && (!applyRelocations(module) || !bindImports(module))) return nullptr;
    return module;
}

}  // namespace

void* engineExport(const char* name) {
    static HMODULE module = loadProduct();
    return module == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(module, name));
}
