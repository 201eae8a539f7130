// The crew's hand-off, made of atomics created with the crew:
// - claim packs the round's number, its channel count and the next channel
//   to take. The rendering thread writes the round's work (the sounding
//   channels, the frame count, the loop), then stores claim (release) and
//   raises round to wake the members. Every thread, the rendering one too,
//   takes channels by a compare-and-swap on claim (acquire), so a channel
//   goes to whichever thread is free first; a member that wakes late finds
//   the round taken and takes nothing, and one that never gets the processor
//   costs nothing: the rendering thread mixes what is left itself.
// - done counts the round's channels mixed (acq_rel); the rendering thread
//   waits until all are, which only waits for channels already being mixed.
// A member mixes into its own buffer, cleared when it takes its first channel
// of a round; the rendering thread adds the buffers of the members that took
// part, always in the same order. Members sleep in waitForChange between
// rounds. Nothing is allocated and no lock is taken per chunk.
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
    std::atomic<uint32_t> lastRound{0};  // the last round the member mixed a channel in
};

}  // namespace

struct MixCrew {
    int threads = 0;  // the rendering thread included
    int shareFrom = 0;  // channel frames a chunk must hold to be shared
    CrewMember* members = nullptr;  // [1, threads) run on threads of their own; [0] is the rendering thread
    // The round's work, written by the rendering thread before it stores claim.
    const Mixer* mixer = nullptr;  // its sounding list and steps say what to mix
    Channel* channels = nullptr;
    int frames = 0;
    int outputChannels = 0;
    MixLoop loop = nullptr;
    // Atomic: a member that wakes late reads it while the rendering thread
    // may already be stopping the crew.
    std::atomic<bool> stopping{false};
    uint64_t sharedRounds = 0;  // rendering thread only
    alignas(64) std::atomic<uint64_t> claim{0};  // round << 32 | count << 16 | next
    alignas(64) std::atomic<uint32_t> round{0};
    alignas(64) std::atomic<uint32_t> done{0};
};

namespace {

constexpr uint64_t claimRound(uint64_t claim) { return claim >> 32; }
constexpr int claimCount(uint64_t claim) { return int(claim >> 16 & 0xFFFF); }
constexpr int claimNext(uint64_t claim) { return int(claim & 0xFFFF); }

// Takes the next channel of the round, or -1 when all are taken (or the
// round is over). Once taken, the round cannot end before the channel is
// mixed, so the round's work stays as it is meanwhile.
int takeChannel(MixCrew* crew, uint32_t round) {
    uint64_t claim = crew->claim.load(std::memory_order_acquire);
    while (claimRound(claim) == round && claimNext(claim) < claimCount(claim)) {
        if (crew->claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire,
                                              std::memory_order_acquire))
            return claimNext(claim);
    }
    return -1;
}

// Mixes channels of the round into mix until none is left to take. A
// member (lastRound not null) clears its buffer before its first channel and
// notes the round there before any of its channels counts as done, so the
// rendering thread, once all are done, knows which buffers to add.
void mixWhatIsLeft(MixCrew* crew, uint32_t round, int32_t* mix, std::atomic<uint32_t>* lastRound) {
    bool first = true;
    for (int k; (k = takeChannel(crew, round)) >= 0; first = false) {
        if (first && lastRound) {
            std::memset(mix, 0, sizeof(int32_t) * size_t(crew->frames) * size_t(crew->outputChannels));
            lastRound->store(round, std::memory_order_relaxed);
        }
        const int c = crew->mixer->sounding[k];
        mixChannel(crew->mixer, crew->mixer->steps[c].step, &crew->channels[c], mix, crew->frames, crew->loop);
        crew->done.fetch_add(1, std::memory_order_acq_rel);
        // The rendering thread may have gone to sleep waiting for this one.
        if (lastRound) crew->done.notify_one();
    }
}

void memberRun(MixCrew* crew, int member) {
    CrewMember& self = crew->members[member];
    uint32_t seen = 0;
    while (true) {
        seen = waitForChange(crew->round, seen);
        if (crew->stopping.load(std::memory_order_acquire)) return;
        mixWhatIsLeft(crew, seen, self.buffer, &self.lastRound);
    }
}

// Stops the members started so far (those with a joinable thread).
void stopMembers(MixCrew* crew) {
    crew->stopping.store(true, std::memory_order_release);
    crew->round.fetch_add(1, std::memory_order_release);
    crew->round.notify_all();
    for (int m = 1; m < crew->threads; ++m)
        if (crew->members[m].thread.joinable()) crew->members[m].thread.join();
}

}  // namespace

MixCrew* mixCrewCreate(int threads, int frames, int shareFrom) {
    if (threads < 2) return nullptr;
    // More members than channels would only wait.
    if (threads > MAX_CHANNELS) threads = MAX_CHANNELS;
    MixCrew* crew = new (std::nothrow) MixCrew;
    if (!crew) return nullptr;
    crew->threads = threads;
    crew->shareFrom = shareFrom;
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

uint64_t mixCrewSharedRounds(const MixCrew* crew) { return crew ? crew->sharedRounds : 0; }

void mixCrewMix(MixCrew* crew, const Mixer* mixer, Channel* channels, int count, int32_t* mix, int frames,
                int outputChannels, MixLoop loop) {
    // Small work is not worth waking anybody for: a thread takes longer to
    // wake than the vector loops take to mix it.
    if (count < 2 || count * frames < crew->shareFrom) {
        for (int k = 0; k < count; ++k) {
            const int c = mixer->sounding[k];
            mixChannel(mixer, mixer->steps[c].step, &channels[c], mix, frames, loop);
        }
        return;
    }
    crew->mixer = mixer;
    crew->channels = channels;
    crew->frames = frames;
    crew->outputChannels = outputChannels;
    crew->loop = loop;
    crew->done.store(0, std::memory_order_relaxed);
    const uint32_t round = crew->round.load(std::memory_order_relaxed) + 1;
    crew->claim.store(uint64_t(round) << 32 | uint64_t(count) << 16, std::memory_order_release);
    crew->round.store(round, std::memory_order_release);
    crew->round.notify_all();
    crew->sharedRounds += 1;

    mixWhatIsLeft(crew, round, mix, nullptr);

    // Only channels some member is mixing now are left to wait for.
    uint32_t finished = crew->done.load(std::memory_order_acquire);
    while (finished != uint32_t(count)) finished = waitForChange(crew->done, finished);
    // Always the same order; integer sums make any order give the same bits.
    const size_t values = size_t(frames) * size_t(outputChannels);
    for (int m = 1; m < crew->threads; ++m) {
        if (crew->members[m].lastRound.load(std::memory_order_relaxed) != round) continue;
        const int32_t* part = crew->members[m].buffer;
        for (size_t i = 0; i < values; ++i) mix[i] += part[i];
    }
}

}  // namespace kov
