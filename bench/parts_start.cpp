// What a part costs to start: loads the part named (window, terminal,
// recorder, 386; none: nothing) as the runner does, and with "open" also
// opens it (the window or the terminal view, a recording to a scratch
// file), then ends. Run under hyperfine against "none" (bench/parts.cmake):
//   parts_start window open
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/parts.h"
#include "recorders/recorder.h"
#include "runner/runner.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s none|window|terminal|recorder|386 [open]\n", argv[0]);
        return 2;
    }
    // Never taken: it links what the runner links, so a part finds here
    // every symbol it finds in the runner.
    if (argc > 1000) return host::run({});
    std::string name = argv[1];
    bool open = argc > 2 && std::strcmp(argv[2], "open") == 0;
    if (name == "none") return 0;
    const host::PartKind kinds[] = {host::PartKind::window, host::PartKind::terminal,
                                         host::PartKind::recorder, host::PartKind::cpu386};
    for (host::PartKind kind : kinds) {
        if (name != host::part_info(kind).name) continue;
        std::string error;
        const void* part = host::load_part(kind, error);
        if (part && open && (kind == host::PartKind::window || kind == host::PartKind::terminal))
            part = static_cast<const host::ViewerPart*>(part)->open({1, "a benchmark"}, error) ? part : nullptr;
        if (part && open && kind == host::PartKind::recorder) {
            const char* path = "/tmp/quarvel-parts-start.apng";
            auto recorder = static_cast<const host::RecorderPart*>(part)->open(path, {}, error);
            if (recorder) {
                error = recorder->finish();
                std::remove(path);
            }
            part = recorder && error.empty() ? part : nullptr;
        }
        if (!part) {
            std::fprintf(stderr, "parts_start: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "parts_start: no part named %s\n", name.c_str());
    return 2;
}
