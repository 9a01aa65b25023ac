// stb_image_resize's implementation, compiled for the page: on the host it
// comes from Debian's libstb, which has no WebAssembly build.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
