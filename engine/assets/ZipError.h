#pragma once
// What libzip says of one of its error codes, for the error lines of resource packs.
#include <zip.h>

#include <string>

namespace engine {

inline std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

}  // namespace engine
