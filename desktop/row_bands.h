// Rows of a picture shared out among a few helper threads, the caller working with them: each
// band of rows goes to whichever thread takes it first, so a helper slow to wake only means the
// caller does more itself, and run() returns once every band is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace rd {

class RowBands {
public:
    /// `helpers` threads besides the caller's (none: run() works alone).
    explicit RowBands(int helpers);
    ~RowBands();
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;

    /// Calls body(first, last) for bands of `band` rows covering [0, rows), on this thread and
    /// the helpers, and returns when all are done. Bodies run at once must touch different rows.
    template <class Body>
    void run(int rows, int band, Body& body) {
        runBands(
            rows, band, [](void* b, int first, int last) { (*static_cast<Body*>(b))(first, last); },
            &body);
    }

    int helpers() const { return static_cast<int>(threads_.size()); }

private:
    using Call = void (*)(void*, int, int);
    void runBands(int rows, int band, Call call, void* body);
    /// The next band of the job numbered `job` into first, last; false when there is none left.
    bool take(std::unique_lock<std::mutex>& lock, std::uint64_t job, int& first, int& last);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t job_ = 0;
    std::atomic<std::uint64_t> published_{0};  // job_, read without the lock by a helper awake
    Call call_ = nullptr;
    void* body_ = nullptr;
    int rows_ = 0, band_ = 1, next_ = 0, running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace rd
