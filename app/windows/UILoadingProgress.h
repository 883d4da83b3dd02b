#pragma once
// The content download progress window: a bar and a percentage over the main screen, on a
// root canvas of its own drawn above the others (sorting order 2). Made on first use in the
// current scene; after a scene change the next Open makes it again.
#include "clientframe/node/UINode.h"
#include "engine/ui/Image.h"

namespace Com::Ostrel::App {

class UILoadingProgress : public OstrelClientFrame::UINode {
public:
    inline static engine::Ref<UILoadingProgress> Instance;

    engine::Ref<OstrelClientFrame::UINode> progressText;
    engine::Ref<engine::Image> progressImage;

    static void Open();
    static void Close();
    // `progress` is a whole percentage.
    static void FreshProgress(int progress);
};

}  // namespace Com::Ostrel::App
