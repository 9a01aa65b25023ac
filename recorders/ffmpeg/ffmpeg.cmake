# The recorder of the formats Debian's FFmpeg libraries write (APNG, MP4,
# WebM): a part. GIFs are the core's own (recorders/gif/).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)
quarvel_part(NAME recorder LIBRARY quarvel_recorder_part
  SOURCES
    recorders/ffmpeg/ffmpeg_recorder.cpp
  LINK PkgConfig::FFMPEG Threads::Threads)
