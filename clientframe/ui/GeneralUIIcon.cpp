#include "clientframe/ui/GeneralUIIcon.h"

#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

void requestIcon(const std::string& name, const AppResources::IconCallBack& arrived,
                 const AppResources::OverCallBack& unloaded) {
    // An installed source takes precedence over the app resources. With neither present the
    // request is dropped and no callback runs.
    if (GeneralUIIcon::iconSource) {
        GeneralUIIcon::iconSource(name, arrived, unloaded);
    } else if (AppResources::Instance) {
        AppResources::Instance->GiveUIcon(name, arrived, unloaded);
    }
}

void requestTexture(const std::string& name, const AppResources::TextureCallBack& arrived) {
    if (GeneralUIIcon::textureSource) {
        GeneralUIIcon::textureSource(name, arrived);
    } else if (AppResources::Instance) {
        AppResources::Instance->GiveUITexture(name, arrived);
    }
}

}  // namespace

engine::Image* GeneralUIIcon::ensureImage() {
    if (!imgObj) {
        engine::Image* image = getComponent<engine::Image>();
        // An Image already on the object is reused, and one is added only when there is none;
        // imgObj then keeps it for later calls.
        imgObj = image ? image : addComponent<engine::Image>();
    }
    return imgObj.get();
}

engine::RawImage* GeneralUIIcon::ensureRawImage() {
    if (!rawImgObj) {
        engine::RawImage* image = getComponent<engine::RawImage>();
        rawImgObj = image ? image : addComponent<engine::RawImage>();
    }
    return rawImgObj.get();
}

void GeneralUIIcon::seticon(const std::string& ticonid) {
    if (ticonid.empty()) {
        engine::Log::Error("检测到设置图片为Null");
        ClearIcon();
        return;
    }
    active(true);
    ensureImage();
    // Recorded before the request, because a source may answer during the call and the answer is
    // compared with this name.
    iconid = ticonid;
    engine::Ref<GeneralUIIcon> self(this);
    requestIcon(
        ticonid,
        [self](const std::shared_ptr<engine::Sprite>& sprite, const std::string& name) {
            GeneralUIIcon* icon = self.get();
            // After requests for "a" and then "b", a late "a" no longer matches iconid and is
            // ignored.
            if (!icon || name != icon->iconid) return;
            if (engine::Image* image = icon->ensureImage()) {
                // White undoes the transparent colour set by ClearIcon; it also replaces a tint
                // set through imgColor.
                image->color = engine::Color::white();
                image->sprite = sprite;
                image->setVerticesDirty();
            }
        },
        [self] {
            if (GeneralUIIcon* icon = self.get()) icon->ClearIcon();
        });
}

void GeneralUIIcon::SetTexture(const std::string& ticonid) {
    if (ticonid.empty()) {
        engine::Log::Error("检测到设置图片为Null");
        ClearIcon();
        return;
    }
    active(true);
    ensureRawImage();
    iconid = ticonid;
    engine::Ref<GeneralUIIcon> self(this);
    requestTexture(ticonid, [self](const std::shared_ptr<engine::Texture>& texture, const std::string& name) {
        GeneralUIIcon* icon = self.get();
        if (!icon || name != icon->iconid) return;
        if (engine::RawImage* image = icon->ensureRawImage()) {
            image->texture = texture;
            image->setVerticesDirty();
        }
    });
}

void GeneralUIIcon::ClearIcon() {
    if (!imgObj) imgObj = getComponent<engine::Image>();
    // Only an Image that already exists is made transparent; none is added just to be hidden.
    if (engine::Image* image = imgObj.get()) image->color = engine::Color{0, 0, 0, 0};
    active(false);
}

// Reading the colour can add an Image to the object, as ensureImage creates a missing one.
engine::Color GeneralUIIcon::imgColor() { return ensureImage()->color; }

void GeneralUIIcon::imgColor(const engine::Color& value) { ensureImage()->color = value; }

void GeneralUIIcon::SetNativeSize() { ensureImage()->setNativeSize(); }

// The node's icon shortcut (declared with the node).
GeneralUIIcon* UINode::UIimg() const {
    if (auto* icon = getComponent<GeneralUIIcon>()) return icon;
    if (!getComponent<engine::Image>() && !getComponent<engine::RawImage>()) return nullptr;
    return addComponent<GeneralUIIcon>();
}

}  // namespace Com::Ostrel::OstrelClientFrame
