#pragma once
// The base of a real-time voice-room component: the interface a voice provider's adapter
// offers. The app carries no provider.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::OstrelClientFrame {

class BaseRTCHandler : public engine::Component {
public:
    inline static engine::Ref<BaseRTCHandler> Instance;
    // Who is speaking: room id and user ids.
    std::function<void(const std::string&, const std::vector<std::int64_t>&)> OnAudioVolumeIndication;
    std::int64_t RoomId = 0;
    std::int64_t UserId = 0;
    std::string roomId;
    std::string userId;

    virtual int PlaybackVolume() const = 0;
    virtual void PlaybackVolume(int value) = 0;
    virtual bool IsPlayback() const = 0;
    virtual void IsPlayback(bool value) = 0;
    virtual int RecordingVolume() const = 0;
    virtual void RecordingVolume(int value) = 0;
    virtual bool IsRecording() const = 0;
    virtual void IsRecording(bool value) = 0;
    virtual void JoinRoom(const std::string& roomid, const std::string& userid) = 0;
    virtual void LeaveRoom() = 0;
    virtual void DestroyRoom() {}
    virtual void EnableAudioUser(const std::string& targetUserId, bool isMute) = 0;

    void JoinRoom(std::int64_t roomid, std::int64_t userid);
    void EnableAudioUser(std::int64_t targetUserId, bool isMute);

protected:
    // For providers: reports the speakers (user id texts; ones that are not numbers are skipped
    // with an error line).
    void AudioVolumeIndication(const std::string& roomID, const std::vector<std::string>& speakers);
    void onDestroy() override;
};

}  // namespace Com::Ostrel::OstrelClientFrame
