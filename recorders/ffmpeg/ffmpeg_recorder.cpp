// Recording through libavformat, libavcodec and libavfilter: frames go in as
// BGRA, a filter graph turns them into what the encoder takes (RGB for
// APNG, YUV 4:2:0 for H.264 and VP9), and the packets go to the muxer the
// file's name asks for. GIF has an encoder of its own.
#include "recorders/recorder.h"

#include "runner/parts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "frames/frame.h"
#include "host_os/output_file.h"
#include "recorders/gif/gif_recorder.h"

namespace host {

namespace {

// Timestamps count in this unit from capture() to the encoder, so a frame's number is its time:
// frame 90 is shown at 90/60 = 1.5 s.
constexpr AVRational FRAME_TIME = {1, 60};  // one frame per tick of the bus clock
// At 60 frames a second, 16 waiting frames are about 0.27 s of screen. The limit bounds the memory
// held when the encoder falls behind.
constexpr size_t QUEUE_LIMIT = 16;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

// One row per recording format, holding what open_all() needs to set up the encoder, the filters
// and the muxer. A null muxer marks a format that Recorder::open hands to another encoder.
struct Format {
    RecordingFormat format;
    const char* muxer;
    AVCodecID codec;
    AVPixelFormat pixels;
    const char* filters;  // from BGRA to pixels
    const char* options;  // the encoder's, "key=value:key=value"
    const char* once;     // the muxer's, for a recording that plays once
    const char* looping;  // the muxer's, for one that plays again and again
};

constexpr Format FORMATS[] = {
    {RecordingFormat::apng, "apng", AV_CODEC_ID_APNG, AV_PIX_FMT_RGB24, "format=rgb24", "", "plays=1", "plays=0"},
    // The index in front, so that the file plays while it streams in.
    {RecordingFormat::mp4, "mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, "format=yuv420p", "preset=veryfast:crf=18",
     "movflags=+faststart", "movflags=+faststart"},
    {RecordingFormat::webm, "webm", AV_CODEC_ID_VP9, AV_PIX_FMT_YUV420P, "format=yuv420p",
     "deadline=realtime:cpu-used=8:crf=30:b=0:row-mt=1", "", ""},
    // Written by our own encoder (gif_recorder.h), which keeps GIF's timing.
    {RecordingFormat::gif, nullptr, AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, nullptr, nullptr, nullptr, nullptr},
};

const char* suffix_of(RecordingFormat format) {
    for (const RecordingSuffix& row : RECORDING_SUFFIXES)
        if (row.format == format) return row.suffix;
    return "";
}

// A path whose format is not recognised gives an empty optional, which equals no row, so the
// result is null and Recorder::open reports the name.
const Format* format_for(const std::string& path) {
    const std::optional<RecordingFormat> named = recording_format(path);
    for (const Format& format : FORMATS)
        if (named == format.format) return &format;
    return nullptr;
}

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Two threads share this recorder. The caller's thread composes frames in capture() and queues
// them; the worker runs them through filters, encoder and muxer. mutex_ guards queue_ and closing_
// alone. The libav objects and error_ are set up before the worker starts, belong to it while it
// runs, and return to the caller once finish() has joined it.
class AvRecorder final : public Recorder {
public:
    AvRecorder(std::string path, const RecordingOptions& options)
        : path_(std::move(path)), show_progress_(options.show_progress), loop_(options.loop),
          hold_hundredths_(options.hold_hundredths) {}

    // Without an earlier finish(), the recording is completed here and its error is lost. The join
    // inside finish() has to come before release(), which frees what the worker uses, and before
    // worker_ is destroyed, since destroying a joinable std::thread ends the program.
    ~AvRecorder() override {
        if (!finished_) finish();
        release();
    }

    // Opens the encoder, the filters and the file; false and error_ set
    // when one cannot be had.
    bool start(const Format& format) {
        error_ = open_all(format);
        return error_.empty();
    }

    // Returns an empty string on success, else the reason. It may stop halfway: the pointers not
    // reached stay null, which finish() and release() allow for.
    std::string open_all(const Format& format) {
        const AVCodec* codec = avcodec_find_encoder(format.codec);
        if (!codec) return std::string("no encoder for ") + suffix_of(format.format) + " in this FFmpeg";
        int code = avformat_alloc_output_context2(&muxer_, nullptr, format.muxer, path_.c_str());
        if (code < 0 || !muxer_) return "cannot start " + path_ + ": " + av_error(code);
        encoder_ = avcodec_alloc_context3(codec);
        encoder_->width = FRAME_WIDTH;
        encoder_->height = FRAME_HEIGHT;
        encoder_->time_base = FRAME_TIME;
        encoder_->framerate = {FRAME_TIME.den, FRAME_TIME.num};
        encoder_->sample_aspect_ratio = {1, 1};
        encoder_->pix_fmt = format.pixels;
        // Some containers keep the codec's setup data once in their header instead of in the
        // stream. The encoder has to know this before avcodec_open2, which produces that data.
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_parse_string(&options, format.options, "=", ":", 0);
        code = avcodec_open2(encoder_, codec, &options);
        // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed
        // whether or not the call worked.
        av_dict_free(&options);
        if (code < 0) return std::string("cannot open the ") + codec->name + " encoder: " + av_error(code);
        stream_ = avformat_new_stream(muxer_, nullptr);
        stream_->time_base = FRAME_TIME;
        // Copied after the encoder is open, because opening it fills in the setup data that the
        // muxer writes into its header.
        avcodec_parameters_from_context(stream_->codecpar, encoder_);
        if (std::string error = build_filters(format.filters); !error.empty()) return error;
        // The file comes after the encoder and the filters, so a failure in those is reported
        // before the output file is opened.
        if (std::string error; !open_file(error)) return error;
        AVDictionary* muxer_options = nullptr;
        av_dict_parse_string(&muxer_options, loop_ ? format.looping : format.once, "=", ":", 0);
        // A looping APNG holds its last screen: that frame lasts its own
        // tick and the hold, in three-hundredths of a second (both exact).
        if (loop_ && hold_hundredths_ > 0 && format.codec == AV_CODEC_ID_APNG) {
            // With a hold of 200 hundredths this gives 3 * 200 + 300 / 60 = 605, so "605/300": 2 s
            // of hold and 1/60 s for the frame itself.
            std::string last = std::to_string(3 * hold_hundredths_ + 300 / FRAME_TIME.den) + "/300";
            av_dict_set(&muxer_options, "final_delay", last.c_str(), 0);
        }
        // Writing the header may replace stream_->time_base with one the container prefers, which
        // is why write_packets() rescales its times.
        code = avformat_write_header(muxer_, &muxer_options);
        av_dict_free(&muxer_options);
        if (code < 0) return "cannot write " + path_ + ": " + av_error(code);
        packet_ = av_packet_alloc();
        filtered_ = av_frame_alloc();
        // Started last, since the worker uses the graph, the encoder, the muxer, packet_ and
        // filtered_ without a lock.
        worker_ = std::thread([this] { encode_queued(); });
        return {};
    }

    // Runs on the caller's thread and blocks while the queue is full, so a slow encoder slows the
    // caller down instead of losing queued frames.
    void capture(const pc::ScreenView& view) override {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = FRAME_WIDTH;
        frame->height = FRAME_HEIGHT;
        frame->sample_aspect_ratio = {1, 1};
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return;
        }
        // libav may pad rows for alignment, so the row step is taken from linesize, converted from
        // bytes to pixels, and not from the frame's width.
        compose_frame(view, reinterpret_cast<FramePixel*>(frame->data[0]), size_t(frame->linesize[0]) / sizeof(FramePixel));
        // The count moves on only once a frame has its buffer, so the timestamps run 0, 1, 2 and
        // so on without gaps.
        frame->pts = int64_t(captured_++);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < QUEUE_LIMIT; });
        // From here the queue owns the frame; the worker frees it after taking it out.
        queue_.push_back(frame);
        work_.notify_one();
    }

    // Stops the worker, completes the file and returns the error, empty on success. A second call
    // returns the same result without touching the file again.
    std::string finish() override {
        if (finished_) return error_;
        finished_ = true;
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the worker cannot miss it between testing its condition
            // and going to sleep.
            closing_ = true;
            work_.notify_one();
        }
        // There is no thread to join when open_all() failed. After the join, error_ can be read
        // here without a lock.
        if (worker_.joinable()) worker_.join();
        if (muxer_ && muxer_->pb) {
            if (error_.empty()) {
                // The trailer is written while the file and the io_open hook are still in place:
                // the MP4 muxer moves its index to the front during this call and reads the
                // recording back to do so.
                int code = av_write_trailer(muxer_);
                if (code < 0) error_ = write_failure(code);
            }
            if (error_.empty()) {
                // Bytes may still sit in the I/O buffer, and a failed write is noted in pb->error,
                // so the flush has to come before the check and both before the commit.
                avio_flush(muxer_->pb);
                if (muxer_->pb->error < 0) error_ = write_failure(muxer_->pb->error);
            }
            close_file();
        }
        if (progress_shown_) std::fputc('\n', stderr);
        // A recording that failed is thrown away with the file.
        if (error_.empty()) file_.commit(error_);
        file_.discard();
        return error_;
    }

    // Frames captured so far, including those still waiting in the queue.
    uint64_t frames() const override { return captured_; }

private:
    // The muxer writes through the file's own calls (host_os); the MP4
    // muxer reads it back to move its index to the front, through a reader
    // of its own that io_open hands it.
    static constexpr int IO_BUFFER_SIZE = 1 << 16;

    // Gives the muxer an I/O context that writes into file_, and hooks for opening and closing the
    // reader. On failure pb stays null, which tells finish() that there is nothing to complete.
    bool open_file(std::string& error) {
        if (!file_.open(path_, error)) return false;
        auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
        muxer_->pb = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 1, &file_, nullptr, write_to_file, seek_in_file)
                            : nullptr;
        if (!muxer_->pb) {
            av_free(buffer);
            error = "cannot write " + path_ + ": out of memory";
            return false;
        }
        muxer_->opaque = this;
        muxer_->io_open = open_for_reading;
        muxer_->io_close2 = close_reader;
        return true;
    }

    void close_file() { free_io(muxer_->pb); }

    // Frees io->buffer, not the pointer first allocated, because libavformat may have replaced the
    // buffer since. The reference leaves the caller's pointer null, so calling close_file() from
    // both finish() and release() frees it once.
    static void free_io(AVIOContext*& io) {
        if (!io) return;
        av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // What went wrong in a write: the file's own account where it has one.
    std::string write_failure(int code) const {
        return file_.error().empty() ? "cannot write " + path_ + ": " + av_error(code) : file_.error();
    }

    static int write_to_file(void* opaque, uint8_t* data, int size) {
        return static_cast<os::OutputFile*>(opaque)->write(data, size_t(size)) ? size : AVERROR(EIO);
    }

    // Returns the new position, or the file's size for AVSEEK_SIZE, which moves nothing.
    // AVSEEK_FORCE is a flag added to whence and must be masked off before the comparisons. From
    // the end, an offset of -8 in a file of 1,000 bytes becomes 992.
    static int64_t seek_in_file(void* opaque, int64_t offset, int whence) {
        auto* file = static_cast<os::OutputFile*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return file->size();
        if (whence == SEEK_END) offset += file->size();
        else if (whence != SEEK_SET) return AVERROR(EINVAL);
        return file->seek(offset);
    }

    // The reader keeps a position of its own, so the muxer can read one part of the file while it
    // writes another.
    struct Reader {
        os::OutputFile* file;
        int64_t position;
    };

    static int read_from_file(void* opaque, uint8_t* data, int size) {
        auto* reader = static_cast<Reader*>(opaque);
        int64_t got = reader->file->read_at(reader->position, data, size_t(size));
        if (got < 0) return AVERROR(EIO);
        // libavformat expects AVERROR_EOF at the end of the data, not a count of 0.
        if (got == 0) return AVERROR_EOF;
        reader->position += got;
        return int(got);
    }

    static int64_t seek_reader(void* opaque, int64_t offset, int whence) {
        auto* reader = static_cast<Reader*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return reader->file->size();
        if (whence == SEEK_END) offset += reader->file->size();
        else if (whence != SEEK_SET) return AVERROR(EINVAL);
        return reader->position = offset;
    }

    // Only the recording itself, and only to read: the muxer opens nothing
    // else by name.
    static int open_for_reading(AVFormatContext* muxer, AVIOContext** io, const char* url, int flags, AVDictionary**) {
        // The muxer's opaque pointer, set in open_file(), leads this static callback back to its
        // recorder.
        auto* self = static_cast<AvRecorder*>(muxer->opaque);
        if (!self || self->path_ != url || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
        auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
        auto* reader = new Reader{&self->file_, 0};
        *io = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, reader, read_from_file, nullptr, seek_reader) : nullptr;
        if (!*io) {
            av_free(buffer);
            delete reader;
            return AVERROR(ENOMEM);
        }
        return 0;
    }

    // Undoes open_for_reading(): the Reader goes first, while io still points to it, then the
    // buffer and the context.
    static int close_reader(AVFormatContext*, AVIOContext* io) {
        if (io->write_flag) return 0;  // the recording's own, which finish() closes
        delete static_cast<Reader*>(io->opaque);
        free_io(io);
        return 0;
    }

    std::string build_filters(const char* description) {
        graph_ = avfilter_graph_alloc();
        char source_args[160];
        // These values must match the frames that capture() builds: same size, BGRA, and
        // timestamps in ticks of 1/60 s.
        std::snprintf(source_args, sizeof source_args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1",
                      FRAME_WIDTH, FRAME_HEIGHT, int(AV_PIX_FMT_BGRA), FRAME_TIME.num, FRAME_TIME.den);
        if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", source_args, nullptr, graph_) < 0 ||
            avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) < 0)
            return "cannot set up the recorder's filters";
        // The names are seen from the existing ends of the graph: the source's open output feeds
        // the description's "in", and the description's "out" feeds the sink. The names are
        // duplicated because avfilter_inout_free frees them.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        int code = avfilter_graph_parse_ptr(graph_, description, &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (code < 0 || (code = avfilter_graph_config(graph_, nullptr)) < 0)
            return "cannot set up the recorder's filters: " + av_error(code);
        return {};
    }

    // The encoder's thread: frames from the queue through the filters and
    // the encoder into the file, then whatever they still hold.
    void encode_queued() {
        auto last_progress = std::chrono::steady_clock::now();
        for (;;) {
            AVFrame* frame = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || closing_; });
                // An empty queue after the wait means that closing_ is set, so frames queued
                // before finish() are still encoded before the loop ends.
                if (queue_.empty()) break;
                frame = queue_.front();
                queue_.pop_front();
                room_.notify_one();
            }
            // After an error, frames are still taken out and freed, but not encoded. If the worker
            // stopped here instead, capture() would wait for ever on a full queue.
            if (error_.empty()) feed(frame);
            // A frame the filters accepted has given up its picture and is an empty shell by now;
            // one that was skipped or refused still holds it. This frees both.
            av_frame_free(&frame);
            if (show_progress_ && std::chrono::steady_clock::now() - last_progress >= PROGRESS_INTERVAL) {
                last_progress = std::chrono::steady_clock::now();
                progress_shown_ = true;
                std::fprintf(stderr, "\rquarvel: recording %s: %llu frames (%.2f s)", path_.c_str(),
                             (unsigned long long)encoded_, double(encoded_) / FRAME_TIME.den);
            }
        }
        // Flushes the filters and the encoder, which may hold frames back.
        if (error_.empty()) feed(nullptr);
    }

    // One frame into the filters (null: the end), and out through the
    // encoder into the muxer.
    void feed(AVFrame* frame) {
        int code = av_buffersrc_add_frame_flags(source_, frame, 0);
        if (code < 0) {
            error_ = "cannot record a frame: " + av_error(code);
            return;
        }
        AVRational filtered_time = av_buffersink_get_time_base(sink_);
        // One frame in may give none or several out, so the sink is emptied until it asks for more
        // input or reports the end.
        while ((code = av_buffersink_get_frame(sink_, filtered_)) >= 0) {
            filtered_->pts = av_rescale_q(filtered_->pts, filtered_time, encoder_->time_base);
            // Clears any picture type carried over from the input, so that the encoder chooses its
            // own key frames.
            filtered_->pict_type = AV_PICTURE_TYPE_NONE;
            code = avcodec_send_frame(encoder_, filtered_);
            av_frame_unref(filtered_);
            if (code < 0 || !write_packets()) {
                if (error_.empty()) error_ = "cannot encode a frame: " + av_error(code);
                return;
            }
            ++encoded_;
        }
        // The sink reports the end only after the null frame has passed through the filters. A
        // null frame to the encoder then makes it hand out its last packets.
        if (!frame && code == AVERROR_EOF) {
            avcodec_send_frame(encoder_, nullptr);
            write_packets();
        }
    }

    // Writes out the packets the encoder has ready. False means that encoding or writing failed;
    // error_ is already set when it was the write.
    bool write_packets() {
        int code;
        while ((code = avcodec_receive_packet(encoder_, packet_)) >= 0) {
            // Every frame lasts one tick, the last one too.
            if (packet_->duration == 0) packet_->duration = 1;
            // From ticks to the stream's units: with a time base of 1/1000, tick 90 becomes 1,500.
            // The duration is rescaled too, so it has to be set in ticks before this.
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // The muxer takes over the packet's data and leaves packet_ blank, ready for the next
            // receive.
            code = av_interleaved_write_frame(muxer_, packet_);
            if (code < 0) {
                error_ = write_failure(code);
                return false;
            }
        }
        // EAGAIN means the encoder wants another frame and EOF that it is drained; both are normal
        // ends of the loop.
        return code == AVERROR(EAGAIN) || code == AVERROR_EOF;
    }

    // Needs the worker to have ended, since it takes no lock. The free functions accept null, so a
    // recorder that was only partly opened can be released too.
    void release() {
        for (AVFrame* frame : queue_) av_frame_free(&frame);
        queue_.clear();
        av_frame_free(&filtered_);
        av_packet_free(&packet_);
        avfilter_graph_free(&graph_);
        avcodec_free_context(&encoder_);
        if (muxer_) {
            // avformat_free_context does not free an I/O context supplied from outside, so that
            // goes first.
            close_file();
            avformat_free_context(muxer_);
            muxer_ = nullptr;
        }
    }

    std::string path_;
    os::OutputFile file_;
    bool show_progress_;
    bool loop_;
    int hold_hundredths_;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    // Owned by muxer_ and freed with it, as source_ and sink_ are by graph_.
    AVStream* stream_ = nullptr;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* filtered_ = nullptr;

    std::thread worker_;
    std::mutex mutex_;
    // work_ wakes the worker for a new frame or the close; room_ wakes capture() when a place in
    // the queue is free.
    std::condition_variable work_, room_;
    std::deque<AVFrame*> queue_;
    bool closing_ = false;
    bool finished_ = false;
    bool progress_shown_ = false;  // the encoder's thread's, until it is joined
    uint64_t captured_ = 0;
    uint64_t encoded_ = 0;   // touched by the encoder's thread until it is joined
    std::string error_;      // likewise
};

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, const RecordingOptions& options,
                                         std::string& error) {
    const Format* format = format_for(path);
    if (!format) {
        error = recording_name_needed(path);
        return nullptr;
    }
    if (!format->muxer) return open_gif_recorder(path, options, error);
    av_log_set_level(AV_LOG_ERROR);
    auto recorder = std::make_unique<AvRecorder>(path, options);
    if (!recorder->start(*format)) {
        // finish() returns the reason open_all() gave and also closes and discards a file that was
        // already opened.
        error = recorder->finish();
        return nullptr;
    }
    return recorder;
}

}  // namespace host

// C linkage keeps the name unmangled and the visibility attribute exports it, so it can be looked
// up by name in the loaded module. The part is static, so the pointer stays valid while the module
// is loaded.
extern "C" __attribute__((visibility("default"))) const host::PartHeader* quarvel_part_v1() {
    static const host::RecorderPart part{{host::PART_ABI, host::PartKind::recorder, QUARVEL_VERSION},
                                              host::Recorder::open};
    return &part.header;
}
