// Several modules written at once into a -r directory, each on a thread of
// its own. The main thread stays the only one that touches the playlist, the
// error log and the terminal: it loads each module, chooses its file and
// prints its "Writing" line in playlist order, hands it to a thread, and
// settles the renders in that same order. A problem of a later entry (a file
// that does not load, a name that does not fit) is logged only after every
// earlier render has been settled, so the log reads as if the modules had
// been written one after the other.
//
// A render's thread owns its module, Player, Mixer and file until it ends; it
// reads only the break flag and the batch's stop flag. The main thread reads
// what it left (how it ended) after joining it.
#include <deque>
#include <new>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/unpack.h"
#include "base/threads.h"
#include "config/settings.h"
#include "console/console.h"
#include "output/output.h"

namespace kov {

namespace {

struct WavJob {
    Module* module = nullptr;
    Player* player = nullptr;
    Mixer mixer{};
    WavWriter* writer = nullptr;
    FixedText<PLAYLIST_PATH_SIZE> path;
    bool extracted = false;
    FixedText<600> target;
    int sampleRate = 0;
    std::thread thread;
    // Written by the job's thread before finished; read after the join.
    WavRenderEnd end = WAV_RENDER_DONE;
    std::atomic<bool> finished{false};
};

}  // namespace

struct WavBatch {
    int slots = 1;
    int threadsPerModule = 1;
    std::deque<WavJob*> jobs;  // started and not settled, in playlist order
    // A render failed or filled its file: the run ends, and the renders of
    // later entries stop and keep nothing, as if they had never begun.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> finishedCount{0};  // raised by every render as it ends
    bool settling = false;  // main thread only: a settle is under way
};

namespace {

// Renders after a failure never leave as many finished files waiting as
// there are places: the waiting ones hold their modules in memory.
constexpr int WAITING_PER_SLOT = 2;

void jobFill(void* user, uint8_t* buffer, int frames) {
    WavJob* job = static_cast<WavJob*>(user);
    mixerRender(&job->mixer, job->player, buffer, frames);
}

int jobWrite(void* user, int frames) {
    WavJob* job = static_cast<WavJob*>(user);
    return wavWriterRender(job->writer, jobFill, job, frames);
}

void jobRun(WavJob* job, WavBatch* batch) {
    job->end = renderSongToWav(*job->player, job->sampleRate, jobWrite, job, &batch->stop);
    job->finished.store(true, std::memory_order_release);
    batch->finishedCount.fetch_add(1, std::memory_order_release);
    batch->finishedCount.notify_all();
}

void jobFree(WavJob* job) {
    wavWriterFree(job->writer);
    mixerFree(&job->mixer);
    if (job->player) {
        playerFree(job->player);
        delete job->player;
    }
    moduleFree(job->module);
    if (job->extracted) deleteExtractedFile(job->path.c_str());
    delete job;
}

int writerEnd(void* writer) { return wavWriterEnd(static_cast<WavWriter*>(writer)); }
int writerEndInterrupted(void* writer) { return wavWriterEndInterrupted(static_cast<WavWriter*>(writer)); }

// The job has ended: its file is ended as the output's own would have been
// after the same render, and the run learns what happened.
void settleJob(LoopState* loop, WavJob* job) {
    WavBatch* batch = loop->batch;
    if (job->thread.joinable()) job->thread.join();
    if (batch->stop.load()) {
        // After an earlier failure: nothing of it is kept.
        jobFree(job);
        return;
    }
    const bool wasFailed = loop->wavWriteFailed != 0;
    noteWavRenderEnd(loop, job->end, job->target.c_str());
    const FixedText<600> runTarget = loop->wavTarget;
    loop->wavTarget = job->target;
    endModuleWavFile(loop, {writerEnd, writerEndInterrupted, job->writer});
    if (loop->wavWriteFailed && !wasFailed) {
        // finishRun names this file and the system's reason.
        loop->wavError = wavWriterError(job->writer);
    } else {
        loop->wavTarget = runTarget;
    }
    if (job->end == WAV_RENDER_FAILED || job->end == WAV_RENDER_FULL || loop->wavWriteFailed) batch->stop.store(true);
    loop->modulesPlayed += 1;
    jobFree(job);
}

// Jobs not yet ended.
int jobsRunning(const WavBatch* batch) {
    int running = 0;
    for (const WavJob* job : batch->jobs) running += job->finished.load(std::memory_order_acquire) ? 0 : 1;
    return running;
}

// Waits until a job can start: fewer running than there are places, and
// not too many ended ones waiting for an earlier one to be settled.
void waitForPlace(LoopState* loop) {
    WavBatch* batch = loop->batch;
    while (true) {
        const uint32_t seen = batch->finishedCount.load(std::memory_order_acquire);
        wavBatchSettle(loop, false);
        if (jobsRunning(batch) < batch->slots && int(batch->jobs.size()) < WAITING_PER_SLOT * batch->slots) return;
        waitForChange(batch->finishedCount, seen);
    }
}

void settleBeforeError(void* loop) { wavBatchSettle(static_cast<LoopState*>(loop), true); }

}  // namespace

bool wavBatchStart(LoopState* loop, int slots, int threadsPerModule) {
    WavBatch* batch = new (std::nothrow) WavBatch;
    if (!batch) return false;
    batch->slots = slots < 1 ? 1 : slots;
    batch->threadsPerModule = threadsPerModule < 1 ? 1 : threadsPerModule;
    loop->batch = batch;
    loop->app->beforeError = settleBeforeError;
    loop->app->beforeErrorUser = loop;
    return true;
}

int wavBatchThreadsPerModule(const WavBatch* batch) { return batch ? batch->threadsPerModule : 1; }

void wavBatchRender(LoopState* loop, Module* module, Player* player, Mixer* mixer, const char* path, bool extracted,
                    const char* fileName) {
    WavBatch* batch = loop->batch;
    const Settings& settings = *loop->settings;
    WavJob* job = new (std::nothrow) WavJob;
    if (!job) {
        mixerFree(mixer);
        playerFree(player);
        delete player;
        moduleFree(module);
        if (extracted) deleteExtractedFile(path);
        appendError(loop->app, path, "Not enough memory");
        return;
    }
    job->module = module;
    job->player = player;
    job->mixer = *mixer;
    job->path.set(path);
    job->extracted = extracted;
    job->target = loop->wavTarget;
    job->sampleRate = settings.sampleRate;

    waitForPlace(loop);
    // An earlier render ended the run while this one waited, or a signal came.
    if (batch->stop.load() || loop->quitRequested) {
        jobFree(job);
        return;
    }
    if (consoleBreakRequested()) {
        noteWavInterrupted(loop);
        jobFree(job);
        return;
    }
    // Room for the whole name, which may be longer than a message of its own.
    char message[sizeof job->target.text + 100] = "";
    job->writer = wavWriterBegin(job->target.c_str(), settings.sampleRate, settings.mono ? 1 : 2,
                                 loop->app->outputBits, message, sizeof message);
    if (!job->writer) {
        // A file that cannot be made costs only its module.
        appendError(loop->app, path, message);
        loop->wavIncomplete = 1;
        jobFree(job);
        return;
    }
    if (!settings.quietScreen) printWritingLine(fileName);
    batch->jobs.push_back(job);
    try {
        job->thread = std::thread(jobRun, job, batch);
    } catch (const std::system_error&) {
        // No thread to be had: this one renders it.
        jobRun(job, batch);
    }
}

void wavBatchSettle(LoopState* loop, bool all) {
    WavBatch* batch = loop->batch;
    // A problem logged while a render is settled belongs to that render.
    if (!batch || batch->settling) return;
    batch->settling = true;
    while (!batch->jobs.empty()) {
        WavJob* job = batch->jobs.front();
        if (!all && !job->finished.load(std::memory_order_acquire)) break;
        batch->jobs.pop_front();
        settleJob(loop, job);
    }
    batch->settling = false;
}

void wavBatchFree(LoopState* loop) {
    if (!loop->batch) return;
    wavBatchSettle(loop, true);
    delete loop->batch;
    loop->batch = nullptr;
    loop->app->beforeError = nullptr;
    loop->app->beforeErrorUser = nullptr;
}

}  // namespace kov
