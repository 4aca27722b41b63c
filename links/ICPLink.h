// TICPLink: a serial command link that exchanges text lines with a device.
//
// A command goes out followed by a carriage return; the answer is read byte by byte up to the next
// carriage return. Every failure sets Status and counts ErrorCounter up; no operation throws. The
// serial time-outs come from the timing file (IniName, section "timeouts"), read at every open and
// bounded there: no one wait of the port outlasts a quarter of the answer's second (a write's also
// twice the time its characters need at the speed; a command goes out in pieces of at most a quarter
// second's characters), so the answer of a silent device is given up after the answer's second and a
// quarter at most, whatever the file says, and a stop request (SetStopFlag) is heard within one wait.
//
// Texts pass through unchanged: the link moves bytes, and the protocol above it decides what they
// mean (the flotation controller's lines are Windows-1251).
#pragma once

#include "links/SerialCommandLink.h"

class TICPLink : public TSerialCommandLink {
    PLANTMON_CLASS(TICPLink, TSerialCommandLink)
public:
    explicit TICPLink(TComponent* owner);

    // Opens and configures the port named by PortName at the given speed.
    bool ConnectToPort(int speed) override;
    // Sends text + CR on the open port after discarding what waits to be read.
    bool SendString(const AnsiString& text) override;
    // Reads one answer up to CR (at most 9,900 characters within one second); empty on failure.
    AnsiString ReciveString() override;
    // One exchange of CmdString under the exchange lock.
    bool SendCommand(AnsiString& answer) { return exchange(cmdString_, answer); }

    const AnsiString& CmdString() const noexcept { return cmdString_; }
    void SetCmdString(const AnsiString& value);
    // The outcome fields may be read on another thread than the one exchanging (SendCommand is
    // meant for several users); they are kept under the outcome lock.
    AnsiString ResultStr() const;
    void SetResultStr(const AnsiString& value);
    void SetSended(bool value) override;
    void SetRecived(bool value) override;
    // The timing file: a name relative to the current directory, or an absolute path.
    const AnsiString& IniName() const noexcept { return iniName_; }
    void SetIniName(const AnsiString& value) { iniName_ = value; }

    // The published properties' Get accessors, one for each (the worker code uses them too).
    AnsiString GetPortName() const { return PortName(); }
    AnsiString GetCmdString() const { return CmdString(); }
    AnsiString GetResultStr() const { return ResultStr(); }
    int GetSendCounter() const noexcept { return SendCounter(); }
    int GetErrorCounter() const noexcept { return ErrorCounter(); }
    AnsiString GetStatus() const { return Status(); }
    bool GetActive() const noexcept { return Active(); }
    bool GetSended() const noexcept { return Sended(); }
    int GetSpeed() const noexcept { return Speed(); }
    bool GetRecived() const noexcept { return Recived(); }
    AnsiString GetIniName() const { return IniName(); }

    // The serial time-outs that an open at the given speed (at Speed) would set now, from the timing
    // file or its defaults, bounded as an open bounds them.
    TCommTimeouts ReadTimeouts(int speed) const;
    TCommTimeouts ReadTimeouts() const { return ReadTimeouts(Speed()); }

    // The largest answer accepted and the longest command sent.
    static constexpr int MaxAnswerLength = 9900;
    static constexpr int MaxCommandLength = 9999;

private:
    AnsiString cmdString_ = "$012";
    AnsiString resultStr_;
    AnsiString iniName_ = "comport.ini";
};
