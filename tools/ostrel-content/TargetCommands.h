#pragma once
// ostrel-content's commands for image targets, through the tracker's own code:
//
//   ostrel-content target rate IMAGE
//       {"features": 1200, "rating": 5, "hint": ""}
//   ostrel-content target match TARGET FRAME [--among DIR]
//       {"found": true, "name": "tiger", "corners": [[x,y],[x,y],[x,y],[x,y]], "ms": 6.4}
//
// One JSON line on stdout. A rating runs from 0 to 5 with a hint of what holds it down ("too
// small", "too little texture", "repetitive pattern", "texture in only part of the picture", "detail
// too fine to be seen from afar"; empty from 4 up). The corners are the target
// image's top-left, top-right, bottom-right and bottom-left corners in frame pixels (from the
// frame's top-left edge), [] when it is not found; "name" is the picture found ("" when none):
// the target's file name without its extension, or with --among, whose database also holds
// every PNG and JPEG picture of DIR, possibly one of those (a card the tracker mistakes for
// another); "ms" is the time the detection took. Pictures of DIR that the tracker would leave
// out are named in a warning on stderr.
// Exit status 2, with a message naming the file, for an image that cannot be read (or a target
// the tracker would leave out) and for unusable arguments.
#include <filesystem>
#include <string>
#include <vector>

namespace ostrelcontent {

extern const char* const kTargetUsage;

// Runs `target ...` (args[0] is "target"); returns the exit status.
int targetCommand(const std::vector<std::string>& args);

// Warns on stderr when the tracker rates a target picture (a PNG or JPEG file) below 2.
void warnIfPoorTarget(const std::filesystem::path& file);

}  // namespace ostrelcontent
