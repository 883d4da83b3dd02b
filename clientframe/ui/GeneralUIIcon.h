#pragma once
// An icon that loads its picture by name through the app resources. A later request wins:
// a picture that arrives for a name other than the one last asked for is dropped.
#include <functional>
#include <memory>
#include <string>

#include "clientframe/node/UINode.h"
#include "clientframe/resources/AppResources.h"
#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

namespace Com::Ostrel::OstrelClientFrame {

class GeneralUIIcon : public UINode {
public:
    using IconSource = std::function<void(const std::string&, const AppResources::IconCallBack&,
                                          const AppResources::OverCallBack&)>;
    using TextureSource = std::function<void(const std::string&, const AppResources::TextureCallBack&)>;

    // Where icons and textures come from: the app resources unless replaced (a host that
    // loads pictures elsewhere, or asynchronously, installs its own).
    inline static IconSource iconSource;
    inline static TextureSource textureSource;

    engine::Ref<engine::Image> imgObj;
    engine::Ref<engine::RawImage> rawImgObj;
    std::string iconid;

    void seticon(const std::string& ticonid);
    void SetTexture(const std::string& ticonid);
    void ClearIcon();
    engine::Color imgColor();
    void imgColor(const engine::Color& value);
    void SetNativeSize();

private:
    engine::Image* ensureImage();
    engine::RawImage* ensureRawImage();
};

}  // namespace Com::Ostrel::OstrelClientFrame
