// Decoding a recording frame by frame, each frame turned into 8-bit RGB.
#include "tests/recorders/decode_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace test {

// Feeds the packets of one video stream to FFmpeg's decoder, turns each frame it yields into
// packed RGB and keeps a hash of it. Tests hash their own expected pixels with this function, so
// both sides must use the same byte layout. The product wraps modulo 2^64, and empty input gives
// the starting constant.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

DecodedVideo decode_video(const std::string& path) {
    DecodedVideo video;
    AVFormatContext* input = nullptr;
    // On failure avformat_open_input frees the context itself, so this return has nothing to
    // close.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open " + path;
        return video;
    }
    avformat_find_stream_info(input, nullptr);
    // The duration counts in units of 1/AV_TIME_BASE s: 500,000 becomes 0.5. An unknown one leaves
    // 0.
    if (input->duration != AV_NOPTS_VALUE) video.seconds = double(input->duration) / AV_TIME_BASE;
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        video.error = "no video stream in " + path;
        avformat_close_input(&input);
        return video;
    }
    AVStream* stream = input->streams[index];
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgb;

    // One packet may yield no frame or several, so this receives until the decoder has no more to
    // give.
    auto take_frames = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            video.width = frame->width;
            video.height = frame->height;
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                          nullptr);
            rgb.assign(size_t(frame->width) * frame->height * 3, 0);
            uint8_t* planes[1] = {rgb.data()};
            // Rows are packed without padding, 1,920 bytes at width 640, so no filler enters the
            // hash.
            int strides[1] = {frame->width * 3};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            video.frame_hashes.push_back(fnv1a(rgb));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) take_frames();
        av_packet_unref(packet);
    }
    // A null packet starts draining; without it, frames the decoder still holds back would be
    // lost.
    avcodec_send_packet(decoder, nullptr);
    take_frames();
    video.last_frame = rgb;

    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return video;
}

}  // namespace test
