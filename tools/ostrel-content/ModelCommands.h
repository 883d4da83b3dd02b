#pragma once
// The content tool's commands for 3D models (glTF 2.0, .glb or .gltf):
//
//   inspect FILE     one JSON line summarising the model:
//                    {"kind":"model","meshes":N,"vertices":N,"triangles":N,"skins":N,
//                     "animations":[{"name":"Walk","length":1.2}, ...]}
//   preview MODEL OUT.png [--animation NAME --time T] [--size WxH]
//                    draws the model framed on a plain background (512 × 512 unless --size
//                    says otherwise), posed by an animation at a time when one is named
//
// Exit status: 0 done; 2 unusable arguments or a model that cannot be read (the message
// names the file and the problem); 1 when drawing or writing the picture fails.
#include <string>
#include <vector>

namespace ostrelcontent {

extern const char* const kModelUsage;

int inspectCommand(const std::vector<std::string>& args);
int previewCommand(const std::vector<std::string>& args);

}  // namespace ostrelcontent
