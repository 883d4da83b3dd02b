/*
 * Turns a caught exception into text and logs it as an error line.
 */
#include "engine/core/Operation.h"

#include "engine/core/Log.h"

namespace engine {

std::string describeException(const std::exception_ptr& error) {
    // rethrow_exception needs a non-null pointer, so null gives empty text here.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void logCompletionFailure(const std::string& what, const std::exception_ptr& error) {
    Log::Error("Completion of {0} failed: {1}", what, describeException(error));
}

}  // namespace engine
