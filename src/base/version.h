#pragma once

namespace kov {

constexpr const char* KOV_VERSION = KOV_VERSION_TEXT;

// One line naming the product and its version; heads the text screens and the
// player screen (at most 79 characters).
constexpr const char* KOV_BANNER = "KOV " KOV_VERSION_TEXT " - tracker module player for the console";

}  // namespace kov
