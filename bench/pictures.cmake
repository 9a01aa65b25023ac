# The picture import: quality (PSNR of each reduction to 5:5:5) and speed.
add_executable(pictures_bench bench/pictures_bench.cpp)
target_link_libraries(pictures_bench PRIVATE quarvel_pictures_import benchmark::benchmark)

# Inputs for bench/pictures/picture_figures.sh that only libjpeg can write.
add_executable(many_scans_jpeg bench/pictures/many_scans_jpeg.cpp)
target_link_libraries(many_scans_jpeg PRIVATE JPEG::JPEG)
