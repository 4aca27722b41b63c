// One load at a time for what a screen was asked for: requests asked during a load wait for it and
// cost one load, the last one winning; a failed load leaves its request standing; a look for newer
// rows gives way to everything; work between loads waits for the load on its way and holds the next.
// The loads here end when the test ends them.
#include "rtl/LoadRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Screen {
    bool asked = false;
    bool busy = false;
    int started = 0;
    std::vector<TLoadRequest::TEnd> ends;  // of the loads started, in order
    std::unique_ptr<TLoadRequest> loads = std::make_unique<TLoadRequest>(asked, busy, [this](TLoadRequest::TEnd end) {
        ++started;
        ends.push_back(std::move(end));
    });
    // Ends the newest load.
    void End(bool satisfied, std::exception_ptr error = nullptr) {
        TLoadRequest::TEnd end = ends.back();
        end(satisfied, error);
    }
};

// What the callers of the requests heard: "ok", "none" (nothing to report) or the failure's text.
std::string Heard(std::exception_ptr e) {
    if (!e) return "ok";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

TEST(LoadRequestTest, RequestsDuringALoadCostOneLoadAfterItAndTheLastOneWins) {
    Screen s;
    std::vector<std::string> heard;
    auto caller = [&heard](const char* who) {
        return [&heard, who](std::exception_ptr e) { heard.push_back(std::string(who) + " " + Heard(e)); };
    };
    s.loads->Ask(caller("first"));
    EXPECT_EQ(s.started, 1);
    EXPECT_TRUE(s.busy);
    EXPECT_FALSE(s.asked);
    // Three more while it is on its way: none starts; each takes the place of the one before.
    s.loads->Ask(caller("second"));
    s.loads->Ask(caller("third"));
    s.loads->Ask(caller("fourth"));
    EXPECT_EQ(s.started, 1);
    EXPECT_TRUE(s.loads->Waiting());
    EXPECT_EQ(heard, (std::vector<std::string>{"second ok", "third ok"}));
    heard.clear();
    // The first ends: its caller hears, and the last request is carried out at once, one load.
    s.End(true);
    EXPECT_EQ(s.started, 2);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(heard, std::vector<std::string>{"first ok"});
    s.End(false, std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_EQ(heard, (std::vector<std::string>{"first ok", "fourth lost"}));
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.started, 2);
}

TEST(LoadRequestTest, AFailedLoadLeavesItsRequestStandingUntilAskedAgain) {
    Screen s;
    s.loads->Ask();
    s.End(false);
    EXPECT_TRUE(s.asked);
    EXPECT_FALSE(s.loads->Waiting());
    // Nothing carries it out by itself; work between loads does not either.
    s.loads->BetweenLoads([] {});
    EXPECT_EQ(s.started, 1);
    // Asked again (the owner's timer with the connection there), it loads.
    s.loads->Ask();
    EXPECT_EQ(s.started, 2);
    s.End(true);
    EXPECT_FALSE(s.asked);

    // A request asked while the failing load was on its way goes at once after it.
    s.loads->Ask();
    s.loads->Ask();
    s.End(false);
    EXPECT_EQ(s.started, 4);
    EXPECT_FALSE(s.asked);
    s.End(true);
    EXPECT_FALSE(s.asked);
}

TEST(LoadRequestTest, ALookForNewerRowsGivesWayAndARequestWaitsForIt) {
    Screen s;
    int looks = 0;
    bool heard = false;
    TLoadRequest::TEnd lookEnd;
    auto look = [&](TLoadRequest::TEnd end) {
        ++looks;
        lookEnd = std::move(end);
    };
    // While a request's load is on its way the look does not start, and its caller hears at once.
    s.loads->Ask();
    s.loads->TryLoad(look, [&](std::exception_ptr) { heard = true; });
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(heard);
    s.End(true);
    // On its own it starts; a request asked meanwhile waits for it and goes before its caller goes on.
    std::vector<std::string> order;
    s.loads->TryLoad(look, [&](std::exception_ptr) { order.push_back("look's caller, started " + std::to_string(s.started)); });
    EXPECT_EQ(looks, 1);
    EXPECT_TRUE(s.busy);
    s.loads->Ask();
    EXPECT_EQ(s.started, 1);
    lookEnd(true, nullptr);
    EXPECT_EQ(s.started, 2);
    EXPECT_EQ(order, std::vector<std::string>{"look's caller, started 2"});
    // A look's failure asks for nothing.
    s.End(true);
    s.loads->TryLoad(look, nullptr);
    lookEnd(false, nullptr);
    EXPECT_FALSE(s.asked);
}

TEST(LoadRequestTest, WorkBetweenLoadsWaitsForTheLoadOnItsWayAndHoldsTheNext) {
    Screen s;
    std::vector<std::string> order;
    s.loads->Ask([&](std::exception_ptr) { order.push_back("load's caller"); });
    s.loads->BetweenLoads([&] {
        order.push_back("print, started " + std::to_string(s.started));
        // A request while it prints waits for it.
        s.loads->Ask();
        EXPECT_EQ(s.started, 1);
    });
    EXPECT_TRUE(order.empty());
    s.End(true);
    EXPECT_EQ(order, (std::vector<std::string>{"print, started 1", "load's caller"}));
    EXPECT_EQ(s.started, 2);
    s.End(true);
    // With nothing on its way it runs at once; a failing one lets the loads go on.
    EXPECT_THROW(s.loads->BetweenLoads([&] {
        s.loads->Ask();
        throw std::runtime_error("printer gone");
    }),
                 std::runtime_error);
    EXPECT_EQ(s.started, 3);
}

TEST(LoadRequestTest, WorkThatMustNotMeetAPrintWaitsForItButNotForALoad) {
    Screen s;
    std::vector<std::string> order;
    // Nothing held: at once, a load on its way or not.
    s.loads->WhenNotHeld([&] { order.push_back("at once"); });
    s.loads->Ask();
    s.loads->WhenNotHeld([&] { order.push_back("beside the load"); });
    s.End(true);
    // Asked while work between loads runs (a print, itself failing): after it, before the request
    // that waited for it starts.
    EXPECT_THROW(s.loads->BetweenLoads([&] {
        s.loads->Ask();
        s.loads->WhenNotHeld([&] { order.push_back("after the print, started " + std::to_string(s.started)); });
        order.push_back("print");
        throw std::runtime_error("printer gone");
    }),
                 std::runtime_error);
    EXPECT_EQ(order, (std::vector<std::string>{"at once", "beside the load", "print", "after the print, started 1"}));
    EXPECT_EQ(s.started, 2);
}

TEST(LoadRequestTest, AnEndThatComesTwiceOrAfterTheOwnerIsGoneIsDropped) {
    Screen s;
    int heard = 0;
    s.loads->Ask([&](std::exception_ptr) { ++heard; });
    TLoadRequest::TEnd end = s.ends.back();
    end(true, nullptr);
    end(false, nullptr);
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(s.asked);
    s.loads->Ask([&](std::exception_ptr) { ++heard; });
    end = s.ends.back();
    s.loads.reset();
    end(true, nullptr);
    EXPECT_EQ(heard, 1);
}

TEST(LoadRequestTest, ACallersFailureGoesOnUpOnceTheStateIsSettled) {
    Screen s;
    s.loads->Ask([](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
    });
    s.loads->Ask();  // waits
    EXPECT_THROW(s.End(false, std::make_exception_ptr(std::runtime_error("no table"))), std::runtime_error);
    // The waiting request went at once all the same.
    EXPECT_EQ(s.started, 2);
    EXPECT_TRUE(s.busy);
}

}  // namespace
