// The crew's hand-off. Two counters carry it, both made with the crew:
// - round: the rendering thread fills in the chunk's work (the channels that
//   sound, the frame count, the loop) and then raises round with a release
//   store; a member that sees the new value (an acquire load) sees the work.
// - finished: each member adds one when its share is in its buffer (acq_rel);
//   the rendering thread waits until all members of the round have, and then
//   reads their buffers and the voices they moved on.
// Between rounds the members wait in waitForChange: a short spin, then the
// atomic's own sleep. Nothing is allocated and no lock is taken per chunk.
#include "mixer/mix_crew.h"

#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "base/threads.h"
#include "engine/player.h"
#include "mixer/mixer.h"

namespace kov {

namespace {

// One per cache line, so that members writing their own records never slow
// each other down.
struct alignas(64) CrewMember {
    std::thread thread;
    int32_t* buffer = nullptr;
};

}  // namespace

struct MixCrew {
    int threads = 0;  // the rendering thread included
    CrewMember* members = nullptr;  // [1, threads) run on threads of their own; [0] is the rendering thread
    // The round's work, written by the rendering thread before it raises round.
    const Mixer* mixer = nullptr;
    double periodClock = 0;
    Channel* channels = nullptr;
    int frames = 0;
    int outputChannels = 0;
    MixLoop loop = nullptr;
    int active[MAX_CHANNELS] = {};  // the channels with a voice to mix
    int activeCount = 0;
    bool stopping = false;
    alignas(64) std::atomic<uint32_t> round{0};
    alignas(64) std::atomic<uint32_t> finished{0};
};

namespace {

// Member m takes every threads-th sounding channel from the m-th on: the
// voices that sound are spread evenly whatever their place in the song.
void mixShare(MixCrew* crew, int member, int32_t* mix) {
    for (int k = member; k < crew->activeCount; k += crew->threads)
        mixChannel(crew->mixer, crew->periodClock, &crew->channels[crew->active[k]], mix, crew->frames, crew->loop);
}

void memberRun(MixCrew* crew, int member) {
    int32_t* own = crew->members[member].buffer;
    uint32_t seen = 0;
    while (true) {
        seen = waitForChange(crew->round, seen);
        if (crew->stopping) return;
        std::memset(own, 0, sizeof(int32_t) * size_t(crew->frames) * size_t(crew->outputChannels));
        mixShare(crew, member, own);
        // The round's last member wakes the rendering thread if it went to sleep.
        const uint32_t target = seen * uint32_t(crew->threads - 1);
        if (crew->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == target) crew->finished.notify_one();
    }
}

// Stops the members started so far (those with a joinable thread).
void stopMembers(MixCrew* crew) {
    crew->stopping = true;
    crew->round.fetch_add(1, std::memory_order_release);
    crew->round.notify_all();
    for (int m = 1; m < crew->threads; ++m)
        if (crew->members[m].thread.joinable()) crew->members[m].thread.join();
}

}  // namespace

MixCrew* mixCrewCreate(int threads, int frames) {
    if (threads < 2) return nullptr;
    // More members than channels would only wait.
    if (threads > MAX_CHANNELS) threads = MAX_CHANNELS;
    MixCrew* crew = new (std::nothrow) MixCrew;
    if (!crew) return nullptr;
    crew->threads = threads;
    crew->members = new (std::nothrow) CrewMember[size_t(threads)];
    if (!crew->members) {
        delete crew;
        return nullptr;
    }
    for (int m = 1; m < threads; ++m) {
        crew->members[m].buffer = new (std::nothrow) int32_t[size_t(frames) * 2];
        if (!crew->members[m].buffer) {
            mixCrewFree(crew);
            return nullptr;
        }
    }
    for (int m = 1; m < threads; ++m) {
        try {
            crew->members[m].thread = std::thread(memberRun, crew, m);
        } catch (const std::system_error&) {
            mixCrewFree(crew);
            return nullptr;
        }
    }
    return crew;
}

void mixCrewFree(MixCrew* crew) {
    if (!crew) return;
    stopMembers(crew);
    for (int m = 1; m < crew->threads; ++m) delete[] crew->members[m].buffer;
    delete[] crew->members;
    delete crew;
}

int mixCrewThreads(const MixCrew* crew) { return crew ? crew->threads : 1; }

void mixCrewMix(MixCrew* crew, const Mixer* mixer, double periodClock, Channel* channels, int channelCount,
                int32_t* mix, int frames, int outputChannels, MixLoop loop) {
    // Silent channels cost nothing, so only those with a voice to mix are
    // shared out (the test is mixChannel's own first one).
    crew->activeCount = 0;
    for (int c = 0; c < channelCount; ++c) {
        const Voice& voice = channels[c].voice;
        if (voice.playing && voice.sample && voice.sample->hasData && voice.period > 0)
            crew->active[crew->activeCount++] = c;
    }
    crew->mixer = mixer;
    crew->periodClock = periodClock;
    crew->channels = channels;
    crew->frames = frames;
    crew->outputChannels = outputChannels;
    crew->loop = loop;
    const uint32_t round = crew->round.load(std::memory_order_relaxed) + 1;
    crew->round.store(round, std::memory_order_release);
    crew->round.notify_all();

    mixShare(crew, 0, mix);

    const uint32_t target = round * uint32_t(crew->threads - 1);
    uint32_t done = crew->finished.load(std::memory_order_acquire);
    while (done != target) done = waitForChange(crew->finished, done);
    // Always the same order; integer sums make any order give the same bits.
    const size_t values = size_t(frames) * size_t(outputChannels);
    for (int m = 1; m < crew->threads; ++m) {
        const int32_t* part = crew->members[m].buffer;
        for (size_t i = 0; i < values; ++i) mix[i] += part[i];
    }
}

}  // namespace kov
