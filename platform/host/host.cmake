# The host back end of the seam: every platform_ call goes to the current
# virtual PC.
add_library(quarvel_host_platform STATIC platform/host/host_platform.cpp)
target_include_directories(quarvel_host_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quarvel_host_platform PUBLIC quarvel_pc)
