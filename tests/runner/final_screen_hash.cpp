// Runs the whole demo on a virtual PC and prints the FNV-1a hash of the
// visible frame buffer at the key wait, for comparing builds.
#include <cstdio>
#include <string>

#include "platform/host/host_platform.h"
#include "pc/directory_drive.h"
#include "pc/firmware.h"
#include "tests/support/observer_hooks.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BIOS DRIVE\n", argv[0]);
        return 2;
    }
    std::string error;
    auto firmware = pc::Firmware::load(argv[1], pc::DEFAULT_VGA_BIOS_PATH, error);
    if (!firmware) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto booted = firmware->power_on(pc::AdapterKind::hicolor, pc::open_directory_drive(argv[2]));
    pc::VirtualPc& machine = *booted;
    uint64_t hash = 0xcbf29ce484222325ull;
    test::ObserverHooks hooks;
    machine.observe(&hooks);
    hooks.on_first_key_wait = [&] {
        for (uint8_t b : machine.adapter.video_memory().first(614400)) hash = (hash ^ b) * 0x100000001b3ull;
    };
    machine.dos.queue_keys(" ");
    host::run_program(machine);
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}
