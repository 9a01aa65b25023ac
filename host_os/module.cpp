#include "host_os/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace os {

namespace {

// Why path (a file, or a folder above it) may be changed by someone other
// than root and the user running this program; empty when it may not. A
// sticky folder that others may write is no danger: in it no one but the
// owner of an entry may replace it, and the entry below it is looked at.
std::string changeable_by_others(const std::string& path, bool folder) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};  // the loader says what is missing
    const char* what = folder ? "the folder " : "the file ";
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return what + path + " belongs to user " + std::to_string(st.st_uid) +
               ", neither root nor the user running this program";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder && (st.st_mode & S_ISVTX) != 0)) return {};
    return what + path + " is writable by others than its owner (chmod go-w " + path + ")";
}

// The same of the real file at path (every link followed) and of every
// folder above it up to the root, or empty; real is the file's own path.
std::string anyone_else_may_change(const std::string& path, std::string& real) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    real = resolved;
    std::free(resolved);
    std::string why = changeable_by_others(real, false);
    for (std::string folder = real; why.empty() && folder != "/";) {
        folder = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
        why = changeable_by_others(folder, true);
    }
    return why;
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
    // touch of a page past its end would kill the process: the program
    // headers, every segment loaded, the section table and every section
    // must lie whole in the file.
    const uint64_t size = uint64_t(elf.size);
    auto within = [size](uint64_t offset, uint64_t bytes) { return offset <= size && bytes <= size - offset; };
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shoff == 0)
        return "its ELF headers are damaged (no whole program header and section tables)";
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!elf.read(header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)) ||
        !elf.read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return "the file is cut short";
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz)) return "the file is cut short";
    for (const Elf64_Shdr& section : sections)
        if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL && !within(section.sh_offset, section.sh_size))
            return "the file is cut short";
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
    // The real file is what is looked at and loaded, so that a link cannot
    // lead past what was checked.
    std::string real = path;
    std::string why = anyone_else_may_change(path, real);
    if (why.empty()) why = unsafe_to_load(real);
    if (!why.empty()) {
        error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    // RTLD_LOCAL: the module's libraries stay its own; RTLD_NOW: a symbol
    // missing from them is found here, not at some later call.
    void* module = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    }
    return module;
}

void* module_symbol(void* module, const char* name) { return ::dlsym(module, name); }

void close_module(void* module) { ::dlclose(module); }

}  // namespace os
