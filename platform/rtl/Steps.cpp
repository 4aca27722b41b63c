#include "rtl/Steps.h"

namespace {

struct Sequence {
    std::vector<TStep> steps;
    std::size_t at = 0;
    TStepsEnd end;
    bool ended = false;
};

void finish(const std::shared_ptr<Sequence>& s, std::exception_ptr error) {
    if (s->ended) return;
    s->ended = true;
    TStepsEnd end = std::move(s->end);
    s->steps.clear();
    if (end) end(error);
}

void stepOn(const std::shared_ptr<Sequence>& s, std::exception_ptr error) {
    if (s->ended) return;
    if (error || s->at == s->steps.size()) {
        finish(s, error);
        return;
    }
    TStep step = std::move(s->steps[s->at++]);
    auto called = std::make_shared<bool>(false);
    TNext next = [s, called](std::exception_ptr e) {
        if (*called) return;
        *called = true;
        stepOn(s, e);
    };
    try {
        step(next);
    } catch (...) {
        // A step whose next has run already raised from what came after it (an end that passes its
        // failure on to the caller): that goes on up.
        if (*called) throw;
        *called = true;
        finish(s, std::current_exception());
    }
}

}  // namespace

void RunSteps(std::vector<TStep> steps, TStepsEnd end) {
    auto s = std::make_shared<Sequence>();
    s->steps = std::move(steps);
    s->end = std::move(end);
    stepOn(s, nullptr);
}

AnsiString FailureText(std::exception_ptr error) {
    if (!error) return AnsiString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return AnsiString();
}
