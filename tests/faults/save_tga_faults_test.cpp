// Exhaustive fault injection over save_tga, of the full screen and of one
// pixel, onto a name that is free and onto an old file. A sound save is
// counted first; then every operation it made fails once in turn (writes
// also one byte short and returning nothing). After each run the drive
// holds the old file as it was, or nothing, and never a partial image:
//  - a fault on the way to the finished image (row buffer, create, any
//    write, the close, the rename into place) gives -1;
//  - moving an old file aside fails only where there is one, and then
//    the save gives -1 as well;
//  - the first delete clears a stale scratch file and finds none here;
//  - when deleting the old file after the new one took its place fails,
//    the save has still succeeded, and the old file stays as ~QTGA.OLD.
#include <gtest/gtest.h>

#include <optional>

#include "pictures/pictures.h"
#include "tests/faults/drive_files.h"
#include "tests/faults/injected_runs.h"
#include "tests/faults/operations.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/test_pc.h"

namespace {

using faults::DriveFiles;
using faults::Rect;

const char* const TARGET = "SHOT.TGA";
const char* const OLD_ASIDE = "~QTGA.OLD";

const Rect RECTS[] = {{"the full screen", 0, 0, 639, 479}, {"one pixel", 639, 479, 639, 479}};

std::vector<uint8_t> old_file_bytes() {
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

enum class SaveOutcome { refused, saved, saved_old_aside };

std::optional<SaveOutcome> documented_outcome(const faults::Injection& i, bool old_file) {
    const std::string op = i.operation->name;
    if (op == "allocation" || op == "open" || op == "write" || op == "close") return SaveOutcome::refused;
    if (op == "rename" && i.n == 1) return old_file ? SaveOutcome::refused : SaveOutcome::saved;
    if (op == "rename" && i.n == 2) return SaveOutcome::refused;
    if (op == "delete" && i.n == 1) return SaveOutcome::saved;
    if (op == "delete" && i.n == 2 && old_file) return SaveOutcome::saved_old_aside;
    return std::nullopt;
}

struct SaveRun {
    int16_t result = 0;
    DriveFiles drive;
    pc::DosCounts counts;
    size_t open_handles = 0, live_blocks = 0;
};

SaveRun save_once(const Rect& r, bool old_file, const pc::FaultPlan& plan) {
    test::TestPc t;
    t.enter_hicolor();
    faults::paint_first_picture(t.pc().adapter.video_memory_for_tests());
    if (old_file) t.write_file(TARGET, old_file_bytes());
    t.pc().dos.faults = plan;
    SaveRun run;
    run.result = save_tga(TARGET, r.x1, r.y1, r.x2, r.y2);
    run.drive = faults::drive_files(t.drive());
    run.counts = t.pc().dos.counts();
    run.open_handles = t.pc().dos.open_handles();
    run.live_blocks = t.pc().dos.live_blocks();
    return run;
}

std::string judge(const SaveRun& run, SaveOutcome outcome, const Rect& r, bool old_file) {
    DriveFiles expected;
    if (outcome == SaveOutcome::refused) {
        if (old_file) expected[TARGET] = old_file_bytes();
    } else {
        expected[TARGET] = faults::expected_tga(r);
        if (outcome == SaveOutcome::saved_old_aside) expected[OLD_ASIDE] = old_file_bytes();
    }
    std::string failure = faults::drive_differences(expected, run.drive);
    int16_t result = outcome == SaveOutcome::refused ? -1 : 0;
    if (run.result != result) failure += "returned " + std::to_string(run.result) + "; ";
    if (run.open_handles != 0) failure += "a file was left open; ";
    if (run.live_blocks != 0) failure += "the row buffer was not released; ";
    return failure;
}

TEST(SaveTgaFaultsTest, EveryOperationOfASoundSaveFailsOnceInTurn) {
    for (const Rect& r : RECTS) {
        for (bool old_file : {false, true}) {
            std::string title = std::string("save_tga of ") + r.name + (old_file ? " over an old file" : " to a free name");
            SCOPED_TRACE(title);
            SaveRun sound = save_once(r, old_file, {});
            ASSERT_EQ(judge(sound, SaveOutcome::saved, r, old_file), "");
            ASSERT_EQ(sound.counts.reads + sound.counts.seeks, 0u);

            faults::run_every_injection(title, sound.counts, [&](const faults::Injection& injection) -> std::string {
                std::optional<SaveOutcome> outcome = documented_outcome(injection, old_file);
                if (!outcome) return "no documented outcome";
                return judge(save_once(r, old_file, injection.plan()), *outcome, r, old_file);
            });
        }
    }
}

}  // namespace
