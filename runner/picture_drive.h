// quarvel --pictures: a private temporary drive holding a QUARVEL.EXE made
// from two picture files, gone again however the runner ends.
#pragma once

#include <memory>
#include <string>

#include "host_os/scratch_folder.h"

namespace host {

class PictureDrive {
public:
    // Makes the drive; the executable proper is the start of
    // proper_source, a QUARVEL.EXE. Nothing, and a message in error, when
    // a picture cannot be read or the drive cannot be made, or when stop
    // said yes while a picture was decoded (it is asked now and then).
    static std::unique_ptr<PictureDrive> create(const std::string& proper_source, const std::string& first,
                                                const std::string& second, std::string& error,
                                                bool (*stop)() = nullptr);
    // The drive and all it holds go with the object.

    const std::string& directory() const { return folder_.path(); }

private:
    PictureDrive() = default;
    os::ScratchFolder folder_;
};

}  // namespace host
