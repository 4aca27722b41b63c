#include "links/ICPLink.h"

#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <string>

namespace {

// The whole answer must be in within this time, however steadily bytes keep coming.
constexpr uint64_t kAnswerLimitMs = 1000;
// The longest one wait of the port: a read of one byte, the quiet gap within a read, a write's
// constant. The answer's limit is looked at between reads, so an answer ends within its second and one
// such wait whatever the timing file says, and the thread that reads is back at its stop request.
constexpr uint32_t kLongestWaitMs = static_cast<uint32_t>(kAnswerLimitMs / 4);
// Start, eight data bits and stop: the bits of one character on the line.
constexpr uint32_t kBitsPerCharacter = 10;
// A write that moves nothing is retried after a pause; the seventh such write gives up.
constexpr int kEmptyWriteLimit = 7;
constexpr uint32_t kEmptyWritePauseMs = 50;

// The eleven properties a stored link keeps, in the order a form stream writes them.
const bool iCPLinkPropertiesRegistered = [] {
    using L = TICPLink;
    PTypeInfo text = TypeInfoOf(tkLString, "AnsiString");
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(
        L::StaticClass(),
        {MakeProperty<L>("PortName", text, &L::GetPortName, &L::SetPortName),
         MakeProperty<L>("CmdString", text, &L::GetCmdString, &L::SetCmdString),
         MakeProperty<L>("ResultStr", text, &L::GetResultStr, &L::SetResultStr),
         MakeProperty<L>("SendCounter", integer, &L::GetSendCounter, &L::SetSendCounter, 0),
         MakeProperty<L>("ErrorCounter", integer, &L::GetErrorCounter, &L::SetErrorCounter, 0),
         MakeProperty<L>("Status", text, &L::GetStatus, &L::SetStatus),
         MakeProperty<L>("Active", boolean, &L::GetActive, &L::SetActive, 0),
         MakeProperty<L>("Sended", boolean, &L::GetSended, &L::SetSended, 0),
         MakeProperty<L>("Speed", integer, &L::GetSpeed, &L::SetSpeed, 9600),
         MakeProperty<L>("Recived", boolean, &L::GetRecived, &L::SetRecived, 0),
         MakeProperty<L>("IniName", text, &L::GetIniName, &L::SetIniName)});
    return true;
}();

// The timing file's values bounded to what the link's reads and writes can use at the given speed. A
// read asks for one byte, so what it may wait is the multiplier and the constant together (the
// constant alone in first-byte mode), and no more than kLongestWaitMs. Both totals zero would wait for
// a silent device forever (or, with an interval of MAXDWORD, return at once and spin the answer's
// second away): they get the longest wait. A write may take twice the time its characters need at the
// speed, and kLongestWaitMs more, and never goes without a limit either.
TCommTimeouts BoundTimeouts(TCommTimeouts t, int speed) {
    t.ReadTotalTimeoutConstant = std::min(t.ReadTotalTimeoutConstant, kLongestWaitMs);
    const bool firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           t.ReadTotalTimeoutConstant > 0;
    if (!firstByte)
        t.ReadTotalTimeoutMultiplier =
            std::min(t.ReadTotalTimeoutMultiplier, kLongestWaitMs - t.ReadTotalTimeoutConstant);
    if (t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) t.ReadTotalTimeoutConstant = kLongestWaitMs;
    // MAXDWORD is no wait but a mode: no quiet gap ends a read.
    if (t.ReadIntervalTimeout != MAXDWORD) t.ReadIntervalTimeout = std::min(t.ReadIntervalTimeout, kLongestWaitMs);
    // A speed no open takes counts as the slowest one that does.
    const uint32_t baud = static_cast<uint32_t>(std::max(speed, 110));
    const uint32_t perCharacterMs = (2 * kBitsPerCharacter * 1000 + baud - 1) / baud;
    t.WriteTotalTimeoutMultiplier = std::min(t.WriteTotalTimeoutMultiplier, perCharacterMs);
    t.WriteTotalTimeoutConstant = std::min(t.WriteTotalTimeoutConstant, kLongestWaitMs);
    if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == 0)
        t.WriteTotalTimeoutConstant = kLongestWaitMs;
    return t;
}

}  // namespace

TICPLink::TICPLink(TComponent* owner) : TSerialCommandLink(owner, "COM3", 9600) {}

AnsiString TICPLink::ResultStr() const {
    std::lock_guard<std::mutex> l(outcomeLock_);
    return resultStr_;
}

void TICPLink::SetResultStr(const AnsiString& value) {
    std::lock_guard<std::mutex> l(outcomeLock_);
    resultStr_ = value;
}

TCommTimeouts TICPLink::ReadTimeouts(int speed) const {
    // A name relative to the current directory is read there; an absolute one names its file itself
    // (joined under the current directory it would name a file nobody meant).
    const AnsiString name = PosixPath(iniName_);
    const AnsiString file = name.str().starts_with('/') ? name : IncludeTrailingPathDelimiter(GetCurrentDir()) + name;
    TCommTimeouts t;
    t.ReadIntervalTimeout = GetPrivateProfileInt("timeouts", "RInterval", 10, file);
    t.ReadTotalTimeoutMultiplier = GetPrivateProfileInt("timeouts", "RMult", 7, file);
    t.ReadTotalTimeoutConstant = GetPrivateProfileInt("timeouts", "RConst", 40, file);
    t.WriteTotalTimeoutMultiplier = GetPrivateProfileInt("timeouts", "WMult", 3, file);
    t.WriteTotalTimeoutConstant = GetPrivateProfileInt("timeouts", "WConst", 30, file);
    return BoundTimeouts(t, speed);
}

bool TICPLink::ConnectToPort(int speed) {
    if (!canConnect(speed)) return false;
    port_.SetTimeouts(ReadTimeouts(speed));
    // The port object opens, reads the settings, changes only rate, framing, XON/XOFF and RTS, and
    // empties the receive buffer; on any failure it closes the device again, so a later activation
    // can take the same port.
    if (port_.Open(PortName(), speed)) return true;
    switch (port_.Failure()) {
        case sfGetState: ErrMessage(MsgGetState); break;
        case sfSetState:
        case sfIo: ErrMessage(MsgSetState); break;
        case sfBadBaud: ErrMessage(MsgBadSpeed); break;
        default: ErrMessage(MsgCannotOpen); break;
    }
    return false;
}

bool TICPLink::SendString(const AnsiString& text) {
    if (!active_) return false;
    // The device's buffer holds a command and its CR; a longer text cannot be sent as one line.
    if (text.Length() > MaxCommandLength) {
        ErrMessage(MsgSendFailed);
        return false;
    }
    if (stopHeard()) return false;
    std::string buffer = text.str();
    buffer += '\r';
    // A stale answer (or the LF after the last one) must not be taken for the answer to this command.
    port_.Purge(true, false);
    // Written in pieces that wait at most kLongestWaitMs for their characters (and the write's constant):
    // a long command on a slow line to a device that takes nothing would otherwise hold one write, and
    // the thread's stop with it, for as long as the whole command may take.
    const uint32_t perCharacterMs = port_.Timeouts().WriteTotalTimeoutMultiplier;
    const int total = static_cast<int>(buffer.size());
    const int piece =
        perCharacterMs == 0 ? total : static_cast<int>(std::max<uint32_t>(1, kLongestWaitMs / perCharacterMs));
    int sent = 0;
    int emptyWrites = 0;
    while (sent < total) {
        if (stopHeard()) return false;
        const int left = std::min(total - sent, piece);
        const int n = port_.Write(buffer.data() + sent, left);
        if (n < 0 || n > left) {
            ErrMessage(MsgSendFailed);
            checkDevice();
            return false;
        }
        if (n == 0) {
            if (++emptyWrites >= kEmptyWriteLimit) {
                ErrMessage(MsgSendFailed);
                return false;
            }
            Sleep(kEmptyWritePauseMs);
            continue;
        }
        sent += n;
    }
    SetStatus("Send() OK");
    return true;
}

AnsiString TICPLink::ReciveString() {
    // The window's ticks, as the protocol's wait for an answer counts them; the difference in unsigned
    // arithmetic survives the wrap.
    const uint32_t start = GetTickCount();
    std::string answer;
    answer.reserve(256);
    for (;;) {
        // Looked at before every wait of the port: a stop ends the read within one.
        if (stopHeard()) return AnsiString();
        char byte = 0;
        const int n = port_.Read(&byte, 1);
        if (n < 0) {
            // A closed port or a device that went away: waiting out the second would change nothing.
            ErrMessage(MsgReceiveFailed);
            checkDevice();
            return AnsiString();
        }
        if (n == 1) {
            if (byte == '\r') {
                // A NUL inside the answer ends it, as a zero-terminated text would.
                const std::size_t nul = answer.find('\0');
                if (nul != std::string::npos) answer.resize(nul);
                AnsiString result(std::move(answer));
                std::lock_guard<std::mutex> l(outcomeLock_);
                resultStr_ = result;
                status_ = "Recive() OK";
                return result;
            }
            if (static_cast<int>(answer.size()) >= MaxAnswerLength) {
                ErrMessage(MsgTooLong);
                return AnsiString();
            }
            answer += byte;
        }
        if (GetTickCount() - start > kAnswerLimitMs) {
            ErrMessage(MsgReceiveFailed);
            return AnsiString();
        }
    }
}

void TICPLink::SetCmdString(const AnsiString& value) {
    cmdString_ = value;
    SetSended(false);
}

void TICPLink::SetSended(bool value) {
    if (streamedSended_.Remember(*this, value)) return;
    if (value == sended_) return;
    if (value) {
        sended_ = SendString(cmdString_);
        recived_ = false;
    } else {
        sended_ = false;
    }
}

void TICPLink::SetRecived(bool value) {
    if (streamedRecived_.Remember(*this, value)) return;
    if (value == recived_) return;
    if (value) {
        ReciveString();
        recived_ = true;
    } else {
        recived_ = false;
    }
}
