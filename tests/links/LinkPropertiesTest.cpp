// The link components' published properties: their order, each one's default, and a value set on
// one component read back into another from a component stream and through the property storage.
#include "links/ICPLink.h"
#include "links/VisionLink.h"
#include "links/WinSockClient.h"
#include "links/WinSockServer.h"

#include "testlib/PublishedProperties.h"

#include <gtest/gtest.h>

namespace {

using proptest::Row;

// Gives CheckRows a way to create a fresh component of type C under an owner; it returns it as a
// TComponent so one helper serves all four link classes.
template <class C>
TComponent* make(TComponent* owner) {
    return new C(owner);
}

// The lists are compared in order, so adding, removing or moving a published property in any of
// these classes changes the expected vector here.
TEST(LinkProperties, PublishedInTheirOrder) {
    using Names = std::vector<std::string>;
    // The serial command link and the Vision link share the same first ten names except the second
    // one (CmdString against QueryString), each in the same place.
    EXPECT_EQ(proptest::OwnNames(TICPLink::StaticClass()),
              (Names{"PortName", "CmdString", "ResultStr", "SendCounter", "ErrorCounter", "Status", "Active", "Sended",
                     "Speed", "Recived", "IniName"}));
    // OnConnectStatus is an event: it is listed here but has no row in the SocketClientAndServer
    // check, whose rows cover the client's other nine properties.
    EXPECT_EQ(proptest::OwnNames(TWinSockClient::StaticClass()),
              (Names{"LinkAddress", "LinkPort", "Connected", "LastCmdRez", "QueryRez", "QueryCmd", "OnConnectStatus",
                     "WantedAnswer", "TryCount", "DoubleThreadMode"}));
    // OnError and OnQuery are events and likewise get no rows below, so only their place in the
    // order is checked.
    EXPECT_EQ(proptest::OwnNames(TWinSockServer::StaticClass()),
              (Names{"Active", "ClientCount", "ServerPortNum", "LastMessage", "OnError", "OnQuery"}));
    EXPECT_EQ(proptest::OwnNames(TVisionLink::StaticClass()),
              (Names{"PortName", "QueryString", "ResultStr", "SendCounter", "ErrorCounter", "Status", "Active", "Sended",
                     "Speed", "Recived", "STX", "CRC", "CommandLine", "UnitID", "STX1", "EmulFlag", "EmulBitArray",
                     "EmulIntArray", "EmulLongArray"}));
}

// Active, Sended and Connected open a port, send or connect when set: only their defaults are
// checked. A receive on a closed port fails at once, so Recived can be set.
TEST(LinkProperties, SerialCommandLink) {
    // In each row, the name comes first and the expected default second. The third field is
    // written on one component and must be read back on another; nullptr skips that write, so only
    // the default is checked.
    proptest::CheckRows(make<TICPLink>, {
                                            {"PortName", "COM3", "COM7"},
                                            {"CmdString", "$012", "#01"},
                                            {"ResultStr", "", "+00.5"},
                                            {"SendCounter", "0", "4"},
                                            {"ErrorCounter", "0", "2"},
                                            {"Status", "", "Send() OK"},
                                            {"Active", "0", nullptr},
                                            {"Sended", "0", nullptr},
                                            {"Speed", "9600", "19200"},
                                            {"Recived", "0", "1"},
                                            {"IniName", "comport.ini", "port2.ini"},
                                        });
}

TEST(LinkProperties, SocketClientAndServer) {
    // The LastCmdRez value is Cyrillic text, so this round trip also carries non-ASCII characters
    // through the stream and the property storage.
    proptest::CheckRows(make<TWinSockClient>, {
                                                  {"LinkAddress", "127.0.0.1", "10.0.0.7"},
                                                  {"LinkPort", "7777", "8000"},
                                                  {"Connected", "0", nullptr},
                                                  {"LastCmdRez", "OK", "Соединение с 127.0.0.1 успешно установлено."},
                                                  {"QueryRez", "", "12:00:00"},
                                                  {"QueryCmd", "", "GetTimeA"},
                                                  {"WantedAnswer", "", "_OK:"},
                                                  {"TryCount", "3", "5"},
                                                  {"DoubleThreadMode", "0", "1"},
                                              });
    // Only ServerPortNum and LastMessage are written. LastMessage's value ends in a newline, which
    // has to come back unchanged.
    proptest::CheckRows(make<TWinSockServer>, {
                                                  {"Active", "0", nullptr},
                                                  {"ClientCount", "0", nullptr},
                                                  {"ServerPortNum", "7777", "8001"},
                                                  {"LastMessage", "", "Error bind 98\n"},
                                              });
}

// The frame is built again from its parts when they are read, so QueryString and CRC follow
// CommandLine and UnitID. Recived reads a reply when set: only its default is checked.
TEST(LinkProperties, VisionLink) {
    // The default frame is STX, then UnitID in two digits, then CommandLine, then CRC: "/" + "01"
    // + "RW000001" + "2B" gives "/01RW0000012B". That is why QueryString and CRC are never written
    // here.
    proptest::CheckRows(make<TVisionLink>, {
                                               {"PortName", "COM1", "COM4"},
                                               {"QueryString", "/01RW0000012B", nullptr},
                                               {"ResultStr", "", "/A01RB1056"},
                                               {"SendCounter", "0", "3"},
                                               {"ErrorCounter", "0", "1"},
                                               {"Status", "", "Recive() OK"},
                                               {"Active", "0", nullptr},
                                               {"Sended", "0", nullptr},
                                               {"Speed", "57600", "9600"},
                                               {"Recived", "0", nullptr},
                                               {"STX", "/", "#"},
                                               {"CRC", "2B", nullptr},
                                               {"CommandLine", "RW000001", "RB000A02"},
                                               {"UnitID", "1", "5"},
                                               {"STX1", "/A", "/B"},
                                               {"EmulFlag", "0", "1"},
                                               {"EmulBitArray", "", "1,0,1"},
                                               {"EmulIntArray", "", "100,200"},
                                               {"EmulLongArray", "", "-5,70000"},
                                           });
    // A link read back with another unit and command sends their frame.
    TVisionLink from(nullptr), to(nullptr);
    // UnitID stays at its default of 1, so only the command differs from the defaults that `to`
    // starts with.
    from.SetUnitID(1);
    from.SetCommandLine("RB000A02");
    // The stream is rewound to the start after writing; without that, ReadComponent would begin at
    // the end of what was just written.
    TMemoryStream stream;
    stream.WriteComponent(&from);
    stream.SetPosition(0);
    stream.ReadComponent(&to);
    // Built the same way with the new command: "/" + "01" + "RB000A02" + "28". It shows that the
    // frame follows the parts read from the stream, not the defaults `to` was built with.
    EXPECT_EQ(to.QueryString(), "/01RB000A0228");
    EXPECT_EQ(to.CRC(), "28");
}

}  // namespace
