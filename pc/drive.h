// What the DOS services see of files: a drive that opens, creates, renames
// and removes files by DOS name, and the files it opens. Two drives exist:
// a host directory (pc/directory_drive.h, the only place with Linux file
// system calls) and named byte blocks in memory (pc/memory_drive.h).
//
// A drive resolves DOS names relative to its root, as the program's current
// directory: components split at '\' or '/', matched without regard to case
// (the exact spelling first, else the first match in byte order); a name
// that is empty, absolute, has a drive letter, an empty component or a
// character DOS refuses, or climbs out of the root, names nothing. New
// names are made in capitals, as DOS keeps them.
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

class DriveFile {
public:
    virtual ~DriveFile() = default;
    // Absolute seek; false when the file cannot be positioned there.
    virtual bool seek(uint32_t offset) = 0;
    // Bytes done (fewer at the end of the file), or -1 on an error.
    virtual int32_t read(void* buffer, uint16_t count) = 0;
    virtual int32_t write(const void* buffer, uint16_t count) = 0;
    // Cuts the file at the current position.
    virtual void truncate_here() = 0;
};

class Drive {
public:
    virtual ~Drive() = default;
    // An existing regular file, for reading; null when there is none.
    virtual std::unique_ptr<DriveFile> open_read(const char* name) = 0;
    // An existing file cut to nothing, or a new one, open for reading and
    // writing; null when neither can be had.
    virtual std::unique_ptr<DriveFile> create(const char* name) = 0;
    // Fails when to exists in any spelling, or from does not.
    virtual bool rename(const char* from, const char* to) = 0;
    // Regular files only.
    virtual bool remove(const char* name) = 0;
};

}  // namespace pc
