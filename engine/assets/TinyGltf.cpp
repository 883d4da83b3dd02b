// tinygltf's implementation, compiled once for the model reader (ModelAsset). Images are
// decoded by the reader itself and files are read through its own callbacks, so neither
// tinygltf's image code nor its file system code is built.
#include <fstream>  // the writer uses it even without file system support

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
