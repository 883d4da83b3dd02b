/*
 * Runs a table builder and logs a std::exception instead of passing it on, so the caller
 * continues.
 */
#include "app/modules/base/ModuleTables.h"

#include <exception>

#include "engine/core/Log.h"

namespace Com::Ostrel::App {

void guardTableLoad(const std::function<void()>& build) {
    try {
        build();
    } catch (const std::exception& e) {
        engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what());
    }
}

}  // namespace Com::Ostrel::App
