// What a screen has been asked to show, and the one load at a time that shows it.
//
// A screen keeps the request it must satisfy and runs one load at a time, so that once its loads
// are done what it shows is what it was last asked for:
// - Ask: a request (a key, a click, a timer's rule). With no load on its way it is carried out at
//   once; else it waits and is carried out after the load on its way. The last one asked wins:
//   several asked meanwhile cost one load, and a waiting request's done is answered (with nothing)
//   when a later one takes its place; otherwise done gets the end of the load that carried it out.
// - A load that fails leaves its request standing (asked stays set): the screen carries it out
//   again with Ask where its timer finds the connection there. A request asked while the failing
//   load was on its way is carried out at once after it.
// - TryLoad: a load that satisfies no request (a timer's look for newer rows). It starts only when
//   nothing else is on its way, and a request asked meanwhile waits for it.
// - BetweenLoads: work that must not meet a load (a print of what the loads fill). It runs once the
//   load on its way has ended (at once when none is), and loads wait while it runs.
// - WhenNotHeld: work that must not meet work between loads (it would take away the rows a print is
//   drawing) but may meet a load. It runs at once when no work between loads runs, else as soon as
//   that work has ended, before the request that waited for it starts.
//
// The owner keeps the two flags its timers and tests read (asked: a request stands that no load
// has satisfied; busy: a load is on its way) and may set asked itself: a request that stands until
// the owner asks. Everything runs on the main thread; a load ends from its event loop (or at once).
// A load's end that comes after the object is gone is dropped, and so is a second end.
#pragma once

#include "rtl/Steps.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TLoadRequest {
public:
    // The end of a load: whether it satisfied its request, and the failure that reaches the caller's
    // done (nullptr when it reached nobody or there was none).
    using TEnd = std::function<void(bool satisfied, std::exception_ptr error)>;
    // A load: it calls its end once, at once or later.
    using TLoad = std::function<void(TEnd end)>;

    // load carries out the requests. asked and busy belong to the owner and outlive this object.
    TLoadRequest(bool& asked, bool& busy, TLoad load);
    ~TLoadRequest();
    TLoadRequest(const TLoadRequest&) = delete;
    TLoadRequest& operator=(const TLoadRequest&) = delete;

    void Ask(TNext done = nullptr);
    // done follows the load, or comes at once (with nothing) when the load cannot start now.
    void TryLoad(TLoad load, TNext done = nullptr);
    void BetweenLoads(std::function<void()> work);
    void WhenNotHeld(std::function<void()> work);
    // A request waits for the load on its way (or for work between loads).
    bool Waiting() const noexcept { return fresh_ && asked_; }

private:
    // Starts the request that waits, when nothing is on its way and nothing holds the loads.
    void startWaiting();
    // Runs a load with an end that takes effect once.
    void run(const TLoad& load, std::function<void(bool, std::exception_ptr)> end);
    // After a load: the work that waited for it (loads held), then the request asked meanwhile; what
    // the work raised, for the caller to raise once the load's own caller has heard of its end.
    std::exception_ptr afterLoad();
    void runHeld(const std::function<void()>& work);

    bool& asked_;
    bool& busy_;
    TLoad load_;
    bool fresh_ = false;  // asked since the last load started: carried out as soon as it can be
    int holds_ = 0;
    TNext waitingDone_;   // the done of the request that waits
    TNext runningDone_;   // the done of the request the load on its way carries out
    std::vector<std::function<void()>> between_;
    std::vector<std::function<void()>> unheld_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
