#include "recorders/gif/gif_recorder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frames/frame.h"
#include "host_os/output_file.h"
#include "recorders/gif/gif_file.h"
#include "recorders/gif/gif_palette.h"

namespace host {

namespace {

constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

// Where GIF frame j begins, in hundredths: 0, 2, 5, 7, 10, 12, ...
constexpr int64_t frame_start(int64_t j) { return 5 * (j / 2) + 2 * (j % 2); }

// A screen that no frame shows, so that the first frame covers it all.
constexpr FramePixel UNSEEN = 0;

class GifRecorder final : public Recorder {
public:
    GifRecorder(std::string path, const RecordingOptions& options)
        : path_(std::move(path)), options_(options),
          canvas_(size_t(FRAME_WIDTH) * FRAME_HEIGHT, UNSEEN), truth_(canvas_.size()), counts_(COLOUR_KEYS),
          colour_of_key_(COLOUR_KEYS) {}

    ~GifRecorder() override {
        if (!finished_) finish();
    }

    std::string open() {
        std::string error;
        if (!file_.open(path_, error)) return error;
        opened_ = true;
        append_gif_header(out_, FRAME_WIDTH, FRAME_HEIGHT, options_.loop);
        return write_out();
    }

    void capture(const pc::ScreenView& view) override {
        // Tick k is on screen from 5k/3 hundredths on; GIF frame j shows the
        // last tick that began before it ends.
        const int64_t k = int64_t(captured_++);
        while (5 * k >= 3 * frame_start(frame_ + 1)) {
            close_frame(frame_start(frame_ + 1) - frame_start(frame_));
            ++frame_;
        }
        compose_frame(view, truth_.data(), FRAME_WIDTH);
        show_progress();
    }

    std::string finish() override {
        if (finished_) return error_;
        finished_ = true;
        if (captured_ > 0) {
            // The last frame lasts to the end of the recording, rounded to the
            // hundredth; it is at least 2 hundredths, as its tick began in it.
            // A looping GIF holds it before it starts again.
            const int64_t end = (10 * int64_t(captured_) + 3) / 6;
            close_frame(end - frame_start(frame_) + (options_.loop ? options_.hold_hundredths : 0));
        }
        write_pending();
        append_gif_trailer(out_);
        if (error_.empty()) error_ = write_out();
        if (progress_shown_) std::fputc('\n', stderr);
        // A recording that failed is thrown away with the file.
        if (opened_ && error_.empty()) file_.commit(error_);
        file_.discard();
        return error_;
    }

    uint64_t frames() const override { return captured_; }

private:
    // The GIF frame that ends now, lasting delay hundredths: what differs
    // between the truth and what the frames so far have left on the canvas.
    // Where a frame had to approximate colours, the next one mends them.
    void close_frame(int64_t delay) {
        GifRectangle box = changed_rectangle();
        if (box.width == 0) {
            pending_delay_ += uint64_t(delay);  // nothing new: the frame before lasts longer
            return;
        }
        write_pending();
        // The changed pixels' colours.
        present_.clear();
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x) {
                const size_t at = size_t(y) * FRAME_WIDTH + x;
                if (truth_[at] == canvas_[at]) continue;
                const uint32_t key = colour_key(truth_[at]);
                if (counts_[key]++ == 0) present_.push_back(key);
                colour_of_key_[key] = truth_[at];
            }
        choose_gif_palette(counts_, present_, palette_);
        for (uint32_t key : present_) counts_[key] = 0;
        std::vector<uint32_t> colours;
        for (uint32_t key : palette_.colours) colours.push_back(colour_of_key_[key] & 0xFFFFFF);
        const uint8_t transparent = uint8_t(colours.size());
        indices_.resize(size_t(box.width) * box.height);
        size_t i = 0;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x, ++i) {
                const size_t at = size_t(y) * FRAME_WIDTH + x;
                if (truth_[at] == canvas_[at]) {
                    indices_[i] = transparent;
                    continue;
                }
                const uint8_t index = palette_.index_of[colour_key(truth_[at])];
                indices_[i] = index;
                canvas_[at] = OPAQUE | colours[index];
            }
        pending_.clear();
        pending_delay_at_ = append_gif_frame(pending_, box, colours, indices_, 0);
        pending_delay_ = uint64_t(delay);
    }

    GifRectangle changed_rectangle() const {
        int top = FRAME_HEIGHT, bottom = -1, left = FRAME_WIDTH, right = -1;
        for (int y = 0; y < FRAME_HEIGHT; ++y) {
            const FramePixel* a = &truth_[size_t(y) * FRAME_WIDTH];
            const FramePixel* b = &canvas_[size_t(y) * FRAME_WIDTH];
            if (std::memcmp(a, b, FRAME_WIDTH * sizeof(FramePixel)) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            int x0 = 0, x1 = FRAME_WIDTH - 1;
            while (a[x0] == b[x0]) ++x0;
            while (a[x1] == b[x1]) --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
        }
        if (bottom < 0) return {};
        return {left, top, right - left + 1, bottom - top + 1};
    }

    void write_pending() {
        if (pending_.empty()) return;
        // Delays past what the field holds are cut (11 minutes of a still
        // screen).
        const unsigned delay = pending_delay_ > 0xFFFF ? 0xFFFF : unsigned(pending_delay_);
        pending_[pending_delay_at_] = uint8_t(delay);
        pending_[pending_delay_at_ + 1] = uint8_t(delay >> 8);
        out_.insert(out_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        if (error_.empty()) error_ = write_out();
    }

    std::string write_out() {
        if (!opened_) return {};
        if (!out_.empty() && !file_.write(out_.data(), out_.size())) return file_.error();
        out_.clear();
        return {};
    }

    void show_progress() {
        if (!options_.show_progress) return;
        auto now = std::chrono::steady_clock::now();
        if (now - last_progress_ < PROGRESS_INTERVAL) return;
        last_progress_ = now;
        progress_shown_ = true;
        std::fprintf(stderr, "\rquarvel: recording %s: %llu frames (%.2f s)", path_.c_str(),
                     (unsigned long long)captured_, double(captured_) / 60);
    }

    static constexpr FramePixel OPAQUE = 0xFF000000u;

    std::string path_;
    RecordingOptions options_;
    os::OutputFile file_;
    bool opened_ = false;
    std::vector<uint8_t> out_;             // written to the file as it fills
    std::vector<FramePixel> canvas_;       // what a player shows after the frames written
    std::vector<FramePixel> truth_;        // the screen of the last tick captured
    std::vector<uint32_t> counts_;         // per colour key; zero between frames
    std::vector<FramePixel> colour_of_key_;
    std::vector<uint32_t> present_;
    std::vector<uint8_t> indices_;
    GifPalette palette_;
    // The last frame encoded, held back until the next one is known, which
    // may lengthen its delay.
    std::vector<uint8_t> pending_;
    size_t pending_delay_at_ = 0;
    uint64_t pending_delay_ = 0;
    int64_t frame_ = 0;  // the GIF frame the next tick falls in
    uint64_t captured_ = 0;
    bool finished_ = false;
    bool progress_shown_ = false;
    std::chrono::steady_clock::time_point last_progress_{};
    std::string error_;
};

}  // namespace

std::unique_ptr<Recorder> open_gif_recorder(const std::string& path, const RecordingOptions& options,
                                            std::string& error) {
    auto recorder = std::make_unique<GifRecorder>(path, options);
    error = recorder->open();
    if (!error.empty()) {
        recorder->finish();
        return nullptr;
    }
    return recorder;
}

}  // namespace host
