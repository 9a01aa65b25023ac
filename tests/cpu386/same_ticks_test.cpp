// The real QUARVEL.EXE on the emulated 386 with its window copies done
// whole against the same done a word a block, tick by tick: at every 1/60 s
// tick of the bus clock, what a recording or a live display takes (all of
// video memory, the mode) and the adapter's traffic so far must agree, on
// the ATI path and on the VESA path of every VESA card.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/cpu386/cpu386.h"
#include "tests/support/files.h"
#include "tests/support/observer_hooks.h"
#include "tests/support/test_pc.h"

namespace {

// What a watcher finds at one tick.
struct TickSeen {
    uint64_t memory_digest;
    uint16_t mode;
    pc::AdapterTraffic traffic;
    bool operator==(const TickSeen& other) const {
        return memory_digest == other.memory_digest && mode == other.mode &&
               traffic.port_writes == other.traffic.port_writes &&
               traffic.bank_selects == other.traffic.bank_selects &&
               traffic.window_words_written == other.traffic.window_words_written &&
               traffic.window_words_read == other.traffic.window_words_read;
    }
};

uint64_t digest(std::span<const uint8_t> bytes) {
    uint64_t h = 0xCBF29CE484222325;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0x100000001B3;
        h ^= h >> 29;
    }
    return h;
}

std::vector<TickSeen> ticks_of(pc::cpu386::WindowCopies copies, pc::AdapterKind adapter, const std::string& tail) {
    test::TestPc machine(adapter);
    machine.write_file("QUARVEL.EXE", test::read_bytes(QUARVEL_EXE_PATH));
    pc::VirtualPc& pc = machine.pc();
    pc.dos.set_command_tail(tail);
    pc.dos.queue_keys(" ");
    std::vector<TickSeen> seen;
    test::ObserverHooks hooks;
    hooks.on_tick = [&](uint64_t) {
        seen.push_back({digest(pc.adapter.video_memory()), pc.adapter.mode(), pc.adapter.traffic()});
    };
    pc.observe(&hooks);
    pc::cpu386::run_program(pc, pc::cpu386::read_executable(pc.dos.drive(), PICTURE_FILE_NAME, machine.drive().string()),
                            {.copies = copies});
    return seen;
}

struct TickCase {
    const char* name;
    pc::AdapterKind adapter;
    std::string tail;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class SameTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(SameTicks, WithCopiesWholeAsWordByWord) {
    const TickCase& c = GetParam();
    std::vector<TickSeen> word_by_word = ticks_of(pc::cpu386::WindowCopies::word_by_word, c.adapter, c.tail);
    std::vector<TickSeen> whole = ticks_of(pc::cpu386::WindowCopies::whole, c.adapter, c.tail);
    ASSERT_GT(word_by_word.size(), 60u);  // the show lasts seconds of bus time
    EXPECT_EQ(whole.size(), word_by_word.size());
    for (size_t i = 0; i < std::min(word_by_word.size(), whole.size()); ++i) {
        if (whole[i] == word_by_word[i]) continue;
        const pc::AdapterTraffic &w = word_by_word[i].traffic, &e = whole[i].traffic;
        ADD_FAILURE() << "tick " << i + 1 << " of " << word_by_word.size() << " differs first (word by word in brackets):"
                      << " words written " << e.window_words_written << " (" << w.window_words_written << "), read "
                      << e.window_words_read << " (" << w.window_words_read << "), bank selects " << e.bank_selects
                      << " (" << w.bank_selects << "), port writes " << e.port_writes << " (" << w.port_writes
                      << "), video memory " << (whole[i].memory_digest == word_by_word[i].memory_digest ? "the same" : "different");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu386, SameTicks,
                         ::testing::Values(TickCase{"AtiPath", pc::AdapterKind::hicolor, ""},
                                           TickCase{"VesaWindowFunction", pc::AdapterKind::vesa, " /VESA"},
                                           TickCase{"VesaFourKiBSteps", pc::AdapterKind::vesa_4k, " /VESA"},
                                           TickCase{"VesaWideLinesThroughInt10h", pc::AdapterKind::vesa_wide, " /VESA"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
