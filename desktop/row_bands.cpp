/*
 * Runs one job at a time: runBands() posts a function, its argument and a row count, and take()
 * hands out bands to the caller and to the helpers in work(). The job's fields are touched with
 * the lock held, while band bodies run without it. The job number tells a helper whether the job
 * it woke for is still current.
 */
#include "desktop/row_bands.h"

#include <algorithm>
#include <chrono>

namespace rd {

namespace {
constexpr std::chrono::microseconds kLinger{500};
}  // namespace

RowBands::RowBands(int helpers) {
    for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { work(); });
}

RowBands::~RowBands() {
    {
        // Set under the lock, so a helper between testing its condition and falling asleep cannot
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void RowBands::runBands(int rows, int band, Call call, void* body) {
    if (rows <= 0) return;
    band = std::max(band, 1);
    if (threads_.empty() || rows <= band) {
        call(body, 0, rows);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t job = ++job_;
    published_.store(job, std::memory_order_release);
    call_ = call;
    body_ = body;
    rows_ = rows;
    band_ = band;
    next_ = 0;
    running_ = 0;
    wake_.notify_all();
    int first = 0, last = 0;
    while (take(lock, job, first, last)) {
        lock.unlock();
        call(body, first, last);
        lock.lock();
        --running_;
    }
    // Bands a helper took are finished by it; none is left to take.
    done_.wait(lock, [&] { return running_ == 0; });
    call_ = nullptr;
    body_ = nullptr;
}

// Needs the lock held. With 10 rows in bands of 4, successive calls give [0, 4), [4, 8) and [8,
// 10), then false. A helper waking after the job ended finds call_ null and takes nothing.
bool RowBands::take(std::unique_lock<std::mutex>&, std::uint64_t job, int& first, int& last) {
    if (job != job_ || !call_ || next_ >= rows_) return false;
    first = next_;
    last = std::min(rows_, next_ + band_);
    next_ = last;
    ++running_;
    return true;
}

void RowBands::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t seen = job_;
    for (;;) {
        // A picture's parts come one after another: a helper stays awake a little after one,
        // so that the next finds it at work rather than asleep.
        if (!stopping_ && job_ == seen) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kLinger;
            while (published_.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
        wake_.wait(lock, [&] { return stopping_ || job_ != seen; });
        if (stopping_) return;
        seen = job_;
        const Call call = call_;
        void* const body = body_;
        int first = 0, last = 0;
        while (take(lock, seen, first, last)) {
            lock.unlock();
            call(body, first, last);
            lock.lock();
            // The caller sleeps only when no band is left to take, so earlier finishes need no
            // signal.
            if (--running_ == 0 && next_ >= rows_) done_.notify_one();
        }
    }
}

}  // namespace rd
