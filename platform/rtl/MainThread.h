// Work handed to the main thread from any thread, to run there later from its event loop.
//
// A thread that has finished something the main thread must take over (a statement's rows, its
// failure) posts a piece of work; the posting never waits and never runs the work on the posting
// thread. The GUI layer installs the way it posts once its application exists: the work then runs
// between window messages, in whatever message loop the main thread is in (a modal one too), and an
// exception that escapes it goes where an escaping handler's goes. Until then, and in a program
// without windows, the work waits in a queue of this unit that the main thread empties with
// RunMainThreadWork.
#pragma once

#include <functional>

using TMainThreadWork = std::function<void()>;
using TMainThreadPoster = std::function<void(TMainThreadWork)>;

// Replaces the way work is posted; an empty poster puts this unit's queue back.
void SetMainThreadPoster(TMainThreadPoster poster);
// Hands work over to the main thread.
void PostToMainThread(TMainThreadWork work);
// Runs, on the calling thread, the work waiting in this unit's queue until it is empty (work posted
// meanwhile included); the number of pieces run.
int RunMainThreadWork();
