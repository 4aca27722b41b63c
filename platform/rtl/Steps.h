// Steps run one after the other, each of which may wait for something done elsewhere (a statement on
// its connection's thread) without anyone waiting for it.
//
// A step gets its next: it calls it once, at once or later from the main thread's event loop, with
// nothing to go on or with the failure that ends the sequence. A step that raises ends it the same
// way. The end follows once, with the failure or with nothing after the last step. Nothing holds the
// steps but the work they handed over: when that work is dropped (its owner was freed), the rest of the
// steps and the end are dropped with it, unrun.
#pragma once

#include "rtl/SysUtils.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

using TNext = std::function<void(std::exception_ptr)>;
using TStep = std::function<void(TNext next)>;
using TStepsEnd = std::function<void(std::exception_ptr)>;

void RunSteps(std::vector<TStep> steps, TStepsEnd end);

// A step that does f and goes on (f raising ends the sequence).
template <class F>
TStep StepDo(F f) {
    return [f = std::move(f)](TNext next) mutable {
        f();
        next(nullptr);
    };
}

// What a failure handed on says (its message as it came), for the box that tells the operator why;
// empty for no failure or one that carries no text.
AnsiString FailureText(std::exception_ptr error);
