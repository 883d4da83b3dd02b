#include "clientframe/util/BaseRTCHandler.h"

#include "engine/core/Log.h"
#include "engine/core/Numbers.h"

namespace Com::Ostrel::OstrelClientFrame {

void BaseRTCHandler::JoinRoom(std::int64_t roomid, std::int64_t userid) {
    RoomId = roomid;
    UserId = userid;
    JoinRoom(std::to_string(roomid), std::to_string(userid));
}

void BaseRTCHandler::EnableAudioUser(std::int64_t targetUserId, bool isMute) {
    EnableAudioUser(std::to_string(targetUserId), isMute);
}

void BaseRTCHandler::AudioVolumeIndication(const std::string& roomID, const std::vector<std::string>& speakers) {
    if (!OnAudioVolumeIndication) return;
    std::vector<std::int64_t> ids;
    ids.reserve(speakers.size());
    for (const auto& s : speakers) {
        const auto v = engine::parseNumber<std::int64_t>(s);
        if (!v) {
            engine::Log::Error("Voice room {0}: speaker id \"{1}\" is not a number", roomID, s);
            continue;
        }
        ids.push_back(*v);
    }
    OnAudioVolumeIndication(roomID, ids);
}

void BaseRTCHandler::onDestroy() { OnAudioVolumeIndication = nullptr; }

}  // namespace Com::Ostrel::OstrelClientFrame
