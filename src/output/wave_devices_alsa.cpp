// The sound devices a user can pick with -c: ALSA's output PCMs, in the order
// its device hints list them. Device 0, "default", is not part of the list.
#include <cstdlib>
#include <cstring>

#include "base/fixed_text.h"
#include "output/output.h"
#include "output/wave_devices.h"

#if KOV_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace kov {

#if KOV_HAVE_ALSA

namespace {

// Calls visit(name, description) for every output PCM hint; stops when it returns false.
template <typename Visit>
void forEachOutputPcm(Visit visit) {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // No direction means both input and output.
        const bool output = !direction || std::strcmp(direction, "Output") == 0;
        const bool keepGoing = !(output && name) || visit(name, description ? description : name);
        std::free(name);
        std::free(description);
        std::free(direction);
        if (!keepGoing) break;
    }
    snd_device_name_free_hint(hints);
}

}  // namespace

int waveDeviceCount() {
    int count = 0;
    forEachOutputPcm([&count](const char*, const char*) {
        ++count;
        return true;
    });
    return count;
}

int waveDeviceDescription(int index, char* text, int textSize) {
    int current = 0;
    bool found = false;
    forEachOutputPcm([&](const char*, const char* description) {
        if (current++ != index) return true;
        // First line of the description, at most 31 characters.
        char line[32];
        size_t n = 0;
        while (n < sizeof line - 1 && description[n] && description[n] != '\n') {
            line[n] = description[n];
            ++n;
        }
        line[n] = '\0';
        copyText(text, size_t(textSize), line);
        found = true;
        return false;
    });
    return found ? 0 : -1;
}

int waveDevicePcmName(int index, char* text, int textSize) {
    if (index < 0) {
        copyText(text, size_t(textSize), "default");
        return 0;
    }
    int current = 0;
    bool found = false;
    forEachOutputPcm([&](const char* name, const char*) {
        if (current++ != index) return true;
        copyText(text, size_t(textSize), name);
        found = true;
        return false;
    });
    return found ? 0 : -1;
}

#else  // built without ALSA: there are no devices to list

int waveDeviceCount() { return 0; }

int waveDeviceDescription(int, char*, int) { return -1; }

int waveDevicePcmName(int, char*, int) { return -1; }

#endif

}  // namespace kov
