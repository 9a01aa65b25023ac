// The virtual adapter under any port and window traffic, bank values
// included, against a model of its promises: port 1CEh takes the register
// index and 1CFh the data; a 16-bit output is the low byte to the port and
// the high byte to the next one; the window shows the 64 KiB bank that
// register B2h names (bit 0 ignored, banks past the 1 MiB wrapping); a word
// at offset FFFFh takes its high byte from offset 0 of the same bank, and a
// copy that passes the end of the window goes on at its start. No access
// may reach memory outside the adapter's, and the traffic counts must add
// up.
//
// Input: up to 64 commands: an operation byte and its operands.
#include "fuzz/fuzz_machine.h"
#include "pc/adapter.h"
#include "platform/shared_numbers.h"

namespace {

constexpr int MAX_COMMANDS = 64;

struct Model {
    std::vector<uint8_t> memory = std::vector<uint8_t>(pc::VIDEO_MEMORY_SIZE, 0);
    uint8_t registers[256] = {};
    uint8_t index = 0;
    uint8_t mode = 0x03;
    pc::AdapterTraffic traffic;

    void out8(uint16_t port, uint8_t value) {
        if (port == 0x1CE) index = value;
        if (port == 0x1CF) {
            registers[index] = value;
            if (index == 0xB2) ++traffic.bank_selects;
        }
    }
    uint32_t base() const { return uint32_t(registers[0xB2] >> 1) % 16 * 0x10000u; }
    void store(uint16_t offset, uint16_t word) {
        memory[base() + offset] = uint8_t(word);
        memory[base() + uint16_t(offset + 1)] = uint8_t(word >> 8);
        ++traffic.window_words_written;
    }
    uint16_t load(uint16_t offset) {
        ++traffic.window_words_read;
        return uint16_t(memory[base() + offset] | memory[base() + uint16_t(offset + 1)] << 8);
    }
};

// Words for the copies, made from a seed so that inputs stay short.
uint16_t word_from(uint32_t seed, uint32_t i) {
    uint32_t h = (seed + i) * 2654435761u;
    return uint16_t(h >> 16 ^ h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    pc::Adapter adapter;
    Model model;
    for (int command = 0; command < MAX_COMMANDS && in.left() > 0; ++command) {
        uint8_t op = in.byte() % 7;
        uint16_t a = in.word(), b = in.word();
        switch (op) {
            case 0:
                adapter.port_out8(a, uint8_t(b));
                ++model.traffic.port_writes;
                model.out8(a, uint8_t(b));
                break;
            case 1:
                adapter.port_out16(a, b);
                ++model.traffic.port_writes;
                model.out8(a, uint8_t(b));
                model.out8(uint16_t(a + 1), uint8_t(b >> 8));
                break;
            case 2:
                adapter.window_store(a, b);
                model.store(a, b);
                break;
            case 3:
                if (adapter.window_load(a) != model.load(a)) fuzz::broken("window_load differs from the model");
                break;
            case 4: {
                // Up to 96 Ki words: more than the window, so runs wrap.
                std::vector<uint16_t> words(size_t(b) + in.byte() * 8192u % 32768u);
                uint32_t seed = in.word();
                for (uint32_t i = 0; i < words.size(); ++i) words[i] = word_from(seed, i);
                adapter.window_copy_in(a, words);
                uint16_t offset = a;
                for (uint16_t w : words) {
                    model.store(offset, w);
                    offset = uint16_t(offset + 2);
                }
                break;
            }
            case 5: {
                std::vector<uint16_t> words(size_t(b) + in.byte() * 8192u % 32768u, 0xDEAD);
                adapter.window_copy_out(a, words);
                uint16_t offset = a;
                for (uint16_t w : words) {
                    if (w != model.load(offset)) fuzz::broken("window_copy_out differs from the model");
                    offset = uint16_t(offset + 2);
                }
                break;
            }
            case 6: {
                bool clear = b & 1;
                adapter.set_mode(uint8_t(a), clear);
                model.mode = uint8_t(a);
                if (clear) std::fill(model.memory.begin(), model.memory.end(), 0);
                break;
            }
        }
        if (adapter.bank() * 0x10000u != model.base()) fuzz::broken("the bank differs from register B2h");
    }
    auto memory = adapter.video_memory();
    if (memory.size() != model.memory.size() || !std::equal(memory.begin(), memory.end(), model.memory.begin()))
        fuzz::broken("video memory differs from the model");
    if (adapter.mode() != model.mode) fuzz::broken("the mode differs");
    for (int i = 0; i < 256; ++i)
        if (adapter.extended_register(uint8_t(i)) != model.registers[i]) fuzz::broken("a register differs");
    const pc::AdapterTraffic& t = adapter.traffic();
    if (t.port_writes != model.traffic.port_writes || t.bank_selects != model.traffic.bank_selects ||
        t.window_words_written != model.traffic.window_words_written ||
        t.window_words_read != model.traffic.window_words_read)
        fuzz::broken("the traffic counts do not add up");
    pc::ScreenView view = adapter.view();
    if (view.mode != model.mode || view.video_memory.size() != pc::VIDEO_MEMORY_SIZE)
        fuzz::broken("the view differs");
    if (model.mode == MODE_HICOLOR && (view.width != 640 || view.height != 480 || view.stride != 1280))
        fuzz::broken("the view of mode 72h is not 640 x 480");
    return 0;
}
