#include "platform/os/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace os {

namespace {

// Why a file or folder may be changed by someone other than its owner and
// root; empty when it may not.
std::string writable_by_others(const std::string& path, const char* what) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};  // the loader says what is missing
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    return std::string(what) + " " + path + " is writable by others than its owner (chmod go-w " + path + ")";
}

struct ElfFile {
    std::FILE* file = nullptr;
    long size = 0;
    ~ElfFile() {
        if (file) std::fclose(file);
    }
    bool read(uint64_t offset, void* into, size_t bytes) const {
        return offset <= uint64_t(size) && bytes <= uint64_t(size) - offset &&
               std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(into, 1, bytes, file) == bytes;
    }
};

// The libraries a 64-bit ELF module names as needed; empty for anything
// else, which the loader then judges itself.
std::vector<std::string> needed_libraries(const ElfFile& elf, const Elf64_Ehdr& header) {
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (header.e_phentsize != sizeof(Elf64_Phdr) ||
        !elf.read(header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return {};
    std::vector<Elf64_Dyn> dynamic;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_DYNAMIC && segment.p_filesz / sizeof(Elf64_Dyn) < 100000) {
            dynamic.resize(segment.p_filesz / sizeof(Elf64_Dyn));
            if (!elf.read(segment.p_offset, dynamic.data(), dynamic.size() * sizeof(Elf64_Dyn))) return {};
        }
    uint64_t strings = 0;
    for (const Elf64_Dyn& entry : dynamic)
        if (entry.d_tag == DT_STRTAB) strings = entry.d_un.d_ptr;
    // The string table's address, as a place in the file.
    uint64_t strings_at = 0;
    bool placed = false;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_LOAD && strings >= segment.p_vaddr && strings - segment.p_vaddr < segment.p_filesz) {
            strings_at = strings - segment.p_vaddr + segment.p_offset;
            placed = true;
        }
    std::vector<std::string> needed;
    for (const Elf64_Dyn& entry : dynamic) {
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag != DT_NEEDED || !placed) continue;
        char name[256] = {};
        uint64_t at = strings_at + entry.d_un.d_val;
        size_t bytes = at < uint64_t(elf.size) ? size_t(std::min<uint64_t>(sizeof name - 1, uint64_t(elf.size) - at)) : 0;
        if (bytes > 0 && elf.read(at, name, bytes)) needed.emplace_back(name);
    }
    return needed;
}

// The sanitizers' run-time libraries, each with a symbol it defines: one
// loaded after the process started ends it with a message of its own.
struct Runtime {
    const char* library;
    const char* symbol;
    const char* name;
};
constexpr Runtime SANITIZER_RUNTIMES[] = {
    {"libasan.so", "__asan_init", "AddressSanitizer"},
    {"libubsan.so", "__ubsan_handle_add_overflow", "UndefinedBehaviorSanitizer"},
    {"libtsan.so", "__tsan_init", "ThreadSanitizer"},
    {"liblsan.so", "__lsan_do_leak_check", "LeakSanitizer"},
    {"libhwasan.so", "__hwasan_init", "HWAddressSanitizer"},
};

// What in the module's file keeps it from being loaded safely; empty when
// nothing does.
std::string unsafe_to_load(const std::string& path) {
    ElfFile elf;
    elf.file = std::fopen(path.c_str(), "rb");
    if (!elf.file) return {};
    if (std::fseek(elf.file, 0, SEEK_END) != 0 || (elf.size = std::ftell(elf.file)) < 0) return {};
    Elf64_Ehdr header{};
    if (!elf.read(0, &header, sizeof header)) return {};
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    // The loader maps a file cut short without complaint, and the first
    // touch of a page past its end would kill the process.
    if (header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize > uint64_t(elf.size)) return "the file is cut short";
    for (const std::string& library : needed_libraries(elf, header))
        for (const Runtime& runtime : SANITIZER_RUNTIMES)
            if (library.rfind(runtime.library, 0) == 0 && !::dlsym(RTLD_DEFAULT, runtime.symbol))
                return std::string("it was built with ") + runtime.name +
                       " and this program without it (use the parts of the same build)";
    return {};
}

}  // namespace

void* load_module(const std::string& path, std::string& error) {
    if (path.empty() || path[0] != '/') {
        error = "cannot load " + path + ": not an absolute path";
        return nullptr;
    }
    std::string folder = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    std::string why = writable_by_others(folder, "the folder");
    if (why.empty()) why = writable_by_others(path, "the file");
    if (why.empty()) why = unsafe_to_load(path);
    if (!why.empty()) {
        error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    // RTLD_LOCAL: the module's libraries stay its own; RTLD_NOW: a symbol
    // missing from them is found here, not at some later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    }
    return module;
}

void* module_symbol(void* module, const char* name) { return ::dlsym(module, name); }

void close_module(void* module) { ::dlclose(module); }

}  // namespace os
