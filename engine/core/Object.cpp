/*
 * Numbers objects from 1 and clears the shared life block on destruction, so its holders notice.
 */
#include "engine/core/Object.h"

namespace engine {

namespace {
std::uint64_t nextObjectId() {
    static std::uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Object::Object() : life_(std::make_shared<LifeBlock>(LifeBlock{this})), id_(nextObjectId()) {}

Object::~Object() { life_->object = nullptr; }

}  // namespace engine
