#include "rtl/LoadRequest.h"

#include "rtl/QueuedWork.h"

#include <utility>

TLoadRequest::TLoadRequest(bool& asked, bool& busy, TLoad load) : asked_(asked), busy_(busy), load_(std::move(load)) {}

TLoadRequest::~TLoadRequest() = default;

void TLoadRequest::Ask(TNext done) {
    // A request still waiting is taken over by this one; its caller hears of it at once.
    TNext superseded = std::move(waitingDone_);
    asked_ = true;
    fresh_ = true;
    waitingDone_ = std::move(done);
    startWaiting();
    if (superseded) superseded(nullptr);
}

void TLoadRequest::TryLoad(TLoad load, TNext done) {
    if (busy_ || holds_ > 0) {
        if (done) done(nullptr);
        return;
    }
    busy_ = true;
    run(load, [this, done = std::move(done)](bool, std::exception_ptr error) {
        busy_ = false;
        const std::exception_ptr failure = afterLoad();
        if (done) done(error);
        if (failure) std::rethrow_exception(failure);
    });
}

void TLoadRequest::BetweenLoads(std::function<void()> work) {
    if (busy_) {
        between_.push_back(std::move(work));
        return;
    }
    try {
        runHeld(work);
    } catch (...) {
        startWaiting();
        throw;
    }
    startWaiting();
}

void TLoadRequest::startWaiting() {
    if (busy_ || holds_ > 0 || !asked_ || !fresh_) return;
    asked_ = false;
    fresh_ = false;
    busy_ = true;
    runningDone_ = std::move(waitingDone_);
    run(load_, [this](bool satisfied, std::exception_ptr error) {
        TNext done = std::move(runningDone_);
        busy_ = false;
        // Not loaded: it stays asked for, and the owner asks again (a newer request goes at once).
        if (!satisfied) asked_ = true;
        const std::exception_ptr failure = afterLoad();
        if (done) done(error);
        if (failure) std::rethrow_exception(failure);
    });
}

void TLoadRequest::run(const TLoad& load, std::function<void(bool, std::exception_ptr)> end) {
    auto ended = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    TEnd once = [alive, ended, end = std::move(end)](bool satisfied, std::exception_ptr error) {
        if (*ended || alive.expired()) return;
        *ended = true;
        end(satisfied, error);
    };
    try {
        load(once);
    } catch (...) {
        // What the end passed on to its caller (a failure for the message loop's box) goes on up.
        if (*ended) throw;
        once(false, std::current_exception());
    }
}

std::exception_ptr TLoadRequest::afterLoad() {
    std::exception_ptr failure = RunQueuedWork(between_, [this](const std::function<void()>& work) { runHeld(work); });
    // A request asked meanwhile goes before whatever the ended load's caller does next.
    startWaiting();
    return failure;
}

void TLoadRequest::WhenNotHeld(std::function<void()> work) {
    if (holds_ > 0) {
        unheld_.push_back(std::move(work));
        return;
    }
    work();
}

void TLoadRequest::runHeld(const std::function<void()>& work) {
    struct Hold {
        int& n;
        explicit Hold(int& count) : n(count) { ++n; }
        ~Hold() { --n; }
    };
    std::exception_ptr failure;
    {
        Hold hold(holds_);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // What waited for the work between loads to end runs now.
    if (holds_ == 0) {
        std::exception_ptr later = RunQueuedWork(unheld_);
        if (!failure) failure = later;
    }
    if (failure) std::rethrow_exception(failure);
}
