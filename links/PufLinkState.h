// What the PUF link (thread, protocol, console) uses of the main window.
//
// The main window inherits this face, so every field stays FormMain->PufThreadStop and so on, while
// the link's units see only what is theirs. The thread and the protocol get the face they work for;
// the console and the dialogs, created at start-up before the main window could be handed to them,
// reach it through MainPufLink.
//
// Threads: the atomics are shared between the thread and the GUI thread, PufCommands is under
// PufCommandsLock, PufLogInHand under PufLogInHandLock, the settings (TLinkSettings) under
// SharedTextLock; the rest belongs to the GUI thread, or to the thread while it runs (its connection,
// query and link components).
#pragma once

#include "links/LinkSettings.h"
#include "rtl/DateUtils.h"
#include "sys/Threads.h"

#include <atomic>
#include <cstdint>

class TICPLink;
class TObject;
class TSQLConnection;
class TSQLQuery;
class TStringList;
class TWinSockClient;

// The controller's log record that the PUF thread has in hand. It is kept from one run of the thread to
// the next, and across runs of the program in the station's configuration (read before the thread
// first starts, written at the confirmed exit): a run stopped while the record's row was on its way
// (that statement may still run) or before the controller confirmed the record's deletion leaves the
// next run what it needs to store the record once. Only the thread changes it, under PufLogInHandLock;
// runs never overlap.
struct TPufLogInHand {
    bool held = false;
    AnsiString id, moment, message;  // the record as the controller sent it
    TDateTime postMoment = 0;        // what its row holds
    AnsiString text;
    // Rows holding the same before its row was sent; more of them now means the row went in.
    long long rowsBefore = 0;
    bool written = false;  // its row is known to be in
};

struct TPufLinkState : virtual TLinkSettings {
    std::atomic<bool> PufThreadActive{false};  // the thread's loop runs
    std::atomic<bool> PufThreadStop{false};    // stop request to the thread
    std::atomic<bool> PufOverTcp{false};       // the link currently goes over TCP
    std::atomic<std::int32_t> PufQueryCount{0};  // commands sent (interlocked)
    std::atomic<std::int32_t> PufErrorCount{0};  // failed exchanges (interlocked)
    std::atomic<std::int32_t> PufFailStreak{0};  // failures since the last transport decision
    std::atomic<TDateTime> PufStartTime{0};
    // Queue of text commands to the flotation controller ("SetTRRS:12.5"), owned by the main window;
    // every access from any thread holds PufCommandsLock.
    TStringList* PufCommands = nullptr;
    TCriticalSection PufCommandsLock;
    std::uint32_t PufThreadId = 0;
    // The PUF thread, owned by the main window. StopPufThread waits at most 1000 ms; a handle whose
    // thread has ended may be deleted there (and set to null), one still running is left set. Before
    // anything a thread uses is freed, the main window joins and deletes every handle still set.
    TThread* PufThreadHandle = nullptr;
    // Last successful state exchange with the controller (the PUF lamp while the thread runs).
    std::atomic<TDateTime> PufLastStateTime{0};
    // The log record the thread has in hand (the thread's, kept between its runs). The thread changes
    // it under PufLogInHandLock, and sends no row for it once told to stop, so a copy taken under the
    // lock after the stop request covers every row that may still go in.
    TPufLogInHand PufLogInHand;
    TCriticalSection PufLogInHandLock;
    // LAN-client mode: no link thread at start-up, and no hourly clock command.
    bool LanClientMode = false;
    // When the hourly clock command to the flotation controller was last queued.
    TDateTime LastSetTimeSent = 0;

    // The thread's own connection (with a thread of its own, which runs the link thread's statements:
    // links/LinkDatabase.h), the window's query on it, and the two transports.
    TSQLConnection* SQLConnectionPUF_Link = nullptr;
    TSQLQuery* SQLQueryPUF_Link = nullptr;    // on SQLConnectionPUF_Link
    TICPLink* ICPLinkPUF = nullptr;           // port "COM1", timing file "comport.ini"
    TWinSockClient* WinSockClient = nullptr;  // port 7777, 3 tries, OnConnectStatus = WinSockClientConnectStatus

    // WinSockClient's connect handler (links/PufProtocol.cpp).
    void WinSockClientConnectStatus(TObject* Sender, bool connected);
};

// The main window's face for the link's console and dialogs: set while a main window exists.
extern TPufLinkState* MainPufLink;
