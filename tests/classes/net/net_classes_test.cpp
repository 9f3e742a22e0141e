/*
 * Runs the network and serial script classes end to end against real sockets, a pseudo-terminal
 * and a second process. RunNet registers the network classes, picks a port whose TCP number and
 * the next number for UDP can both be bound, writes it over every PORT in the script, and runs the
 * script headless with the core classes attached. Until builds the script loops that wait on the
 * network. Each test then checks the script's globals, and the server test also checks a trail of
 * callback records that the script builds up.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "classes/core/class_support.h"
#include "classes/net/net_classes.h"
#include "net/socket.h"
#include "support/script_runner.h"

namespace kestrel {
namespace {

// Runs a script with every class (the network classes included) on a real clock, with PORT
// replaced by a free port number.
test::ScriptOutcome RunNet(std::string script, const std::vector<std::string>& names) {
    // Runs before the script so the Tarn and Serial classes can be created by name.
    RegisterNetClasses();
    uint16_t port = 0;
    // Asking to listen on port 0 gets a free TCP port from the system; the UDP bind on port + 1
    // tests the neighbouring number, and a failure sets port back to 0 so the loop tries again, at
    // most 50 times.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        net::CSocket probe = net::ListenStream(0, 0, 1);
        uint32_t a = 0;
        net::LocalEnd(probe, a, port);
        net::CSocket udp = net::BindDatagram(0, static_cast<uint16_t>(port + 1));
        if (!udp.Valid()) port = 0;
    }
    // Each search starts from the beginning again; a replaced number has no letters, so it is
    // never matched a second time.
    for (size_t at = script.find("PORT"); at != std::string::npos; at = script.find("PORT"))
        script.replace(at, 4, std::to_string(port));
    CCoreClassSupport classes;
    Platform platform = MakeHeadlessPlatform(false);
    test::ScriptOptions options;
    options.platform = &platform;
    // The classes are attached inside the setup hook so they go to the interpreter that RunScript
    // builds, and classes outlives that run.
    options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
    return test::RunScript(script, names, options);
}

// A script loop that waits (pumping the network) until the condition holds, at most about ten
// seconds, and sets the variable to 1 when it did.
std::string Until(const std::string& variable, const std::string& condition) {
    // 2000 rounds of Wait(5) give about ten seconds; on a timeout the variable stays 0, so the
    // failing wait shows up by name in the checks.
    return variable + " = 0; For (i = 0; i < 2000; i++) { If (" + condition + ") { " + variable +
           " = 1; Break; } Wait(5); }\n";
}

// Ann and Bob connect to a server hosted in the same script; a Connect with an empty host gives 0
// ("refused"). Each Until waits for the state the next step needs: both connections, Ann's
// channel, then Bob seen in Ann's channel. Ann signs on first and is master, Bob is not. The
// callbacks append records to trail, and deleting Bob must bring "left:Bob" and "dead:Bob".
TEST(TarnClasses, AServerAndTwoPlayersInOneScript) {
    const std::string script = R"(
trail = "";
Function NewConn(srv, c) { trail += "new:" + c.GetName() + ";"; c.OnMsgFromClient = FromClient; c.OnSessionJoined = Joined; }
Function FromClient(c, text, kind) { trail += "tosrv:" + c.GetName() + ":" + text + kind + ";"; }
Function Joined(cn, ses) { trail += "joined:" + cn.GetName() + ":" + ses.GetName() + ";"; }
Function Created(srv, ses) { trail += "created:" + ses.GetName() + ";"; }
Function Conn(p) { trail += "conn:" + p.GetName() + ";"; }
Function SignedOn(p, ch) { trail += "on:" + p.GetName() + ":" + ch.GetName() + ";"; }
Function Msg(p, u, text, kind) { trail += "msg:" + p.GetName() + "<" + u.GetName() + ":" + text + kind + ";"; }
Function FromServer(p, text, kind) { trail += "fs:" + p.GetName() + ":" + text + ";"; }
Function UserOn(ch, u) { trail += "ison:" + u.GetName() + ";"; }
Function UserJoined(ch, u) { trail += "userjoined:" + u.GetName() + ";"; }
Function UserLeft(ch, u) { trail += "left:" + u.GetName() + ";"; }
Function Dead(srv, c) { trail += "dead:" + c.GetName() + ";"; }
Function Lost(p) { trail += "lost:" + p.GetName() + ";"; }

t = New Tarn();
s = t.HostServer(PORT, "127.0.0.1");
s.OnNewConnection = NewConn; s.OnSessionCreated = Created; s.OnDeadConnection = Dead;
s.SetMOTD("welcome");
a = t.Connect("127.0.0.1", PORT, "Ann");
b = t.Connect("127.0.0.1", PORT, "Bob");
refused = t.Connect("", PORT);
a.OnConnected = Conn; a.OnSignedOn = SignedOn; a.OnMessage = Msg; a.OnMsgFromServer = FromServer;
b.OnConnected = Conn; b.OnSignedOn = SignedOn; b.OnMessage = Msg; b.OnMsgFromServer = FromServer; b.OnDisconnected = Lost;
)" + Until("ok1", "s.GetConnectionCount() == 2") + R"(
motd = a.GetMOTD();
players = t.GetPlayerCount();
ca = a.SignOn("lobby");
)" + Until("ok2", "a.GetChannelCount() == 1") + R"(
ca.OnUserJoined = UserJoined; ca.OnUserLeft = UserLeft;
cb = b.SignOn("lobby");
cb.OnUserIsOn = UserOn;
)" + Until("ok3", "ca.GetUserCount() == 1") + R"(
master = ca.IsMaster();
bmaster = cb.IsMaster();
ca.SendText("hello", 5);
b.SendText("to the server", 2);
s.SendText("news");
)" + Until("ok4", "trail.IndexOf(\"fs:Bob:news\") >= 0") + R"(
ca.BlastText("boom", 3);
b.BlastText("up", 4);
)" + Until("ok6", "trail.IndexOf(\"tosrv:Bob:up4\") >= 0") + R"(
)" + Until("ok7", "trail.IndexOf(\"msg:Bob<Ann:boom3\") >= 0") + R"(
Wait(50);
sessions = s.GetSessionCount();
st = a.GetStats();
out = st.GetOutPacketCount() > 0;
Delete b;
)" + Until("ok5", "s.GetConnectionCount() == 1") + R"(
Wait(50);
)";
    auto outcome = RunNet(script, {"ok1", "ok2", "ok3", "ok4", "ok5", "ok6", "ok7", "motd", "players", "refused",
                                   "master", "bmaster",
                                   "sessions", "out", "trail"});
    EXPECT_EQ(outcome.code, 0) << outcome.message << " line " << outcome.line;
    // A value of 0 here names the wait that timed out.
    for (const char* ok : {"ok1", "ok2", "ok3", "ok4", "ok5", "ok6", "ok7"}) EXPECT_EQ(outcome.globals[ok], "1") << ok;
    EXPECT_EQ(outcome.globals["motd"], "'welcome'");
    EXPECT_EQ(outcome.globals["players"], "2");
    EXPECT_EQ(outcome.globals["refused"], "0");
    EXPECT_EQ(outcome.globals["master"], "1");
    EXPECT_EQ(outcome.globals["bmaster"], "0");
    EXPECT_EQ(outcome.globals["sessions"], "1");
    EXPECT_EQ(outcome.globals["out"], "1");
    const std::string log = outcome.globals["trail"];
    // Only presence is checked, not order, because the callbacks come from network traffic whose
    // order between the two players can vary.
    for (const char* e : {"conn:Ann;", "conn:Bob;", "new:Ann;", "new:Bob;", "created:lobby;", "joined:Ann:lobby;",
                          "on:Ann:lobby;", "on:Bob:lobby;", "userjoined:Bob;", "ison:Ann;", "msg:Bob<Ann:hello5;",
                          "tosrv:Bob:to the server2;", "fs:Ann:news;", "fs:Bob:news;", "left:Bob;", "dead:Bob;"})
        EXPECT_NE(log.find(e), std::string::npos) << e << " in " << log;
    EXPECT_EQ(log.find("msg:Ann<"), std::string::npos) << log;  // the sender hears nothing back
}

// Before any connection Accept gives 0; the OnAccepted callback accepts the real one. The line is
// read first, and Recv(16) takes what is left: Send(258) puts 2 and 1 in bytes 0 and 1, and "xy"
// starts at byte 4 with a zero at byte 6. The client sent but never received, so its in-side
// figures are -1 or 0, and a new TarnStats reports -1 for its biggest out packet.
TEST(TarnClasses, RawSocketsAndStats) {
    const std::string script = R"(
l = New TarnSocket();
l.SetMode(0);
l.Listen(PORT);
none = l.Accept();
c = New TarnSocket();
c.Connect("127.0.0.1", PORT);
up = c.IsConnected();
accepted = 0;
Function Waiting(sock) { accepted = sock.Accept(); }
l.OnAccepted = Waiting;
)" + Until("ok1", "accepted != 0") + R"(
c.SendLine("abc");
c.Send(258);
c.Send("xy");
line = accepted.RecvLine();
bin = accepted.Recv(16);
b0 = bin.GetByte(0); b1 = bin.GetByte(1); b4 = bin.GetByte(4); b6 = bin.GetByte(6);
remote = accepted.GetRemoteIP();
st = c.GetStats();
outBytes = st.GetOutBytes();
bigIn = st.GetBiggestInPacket();
smallest = st.GetSmallestPacket();
avgIn = st.GetAverageInPacketSize();
runtime = st.GetRuntime();
fresh = New TarnStats();
freshBig = fresh.GetBiggestOutPacket();
)";
    auto outcome = RunNet(script, {"none", "up", "ok1", "line", "b0", "b1", "b4", "b6", "remote", "outBytes", "bigIn",
                                   "smallest", "avgIn", "runtime", "freshBig"});
    EXPECT_EQ(outcome.code, 0) << outcome.message << " line " << outcome.line;
    EXPECT_EQ(outcome.globals["none"], "0");
    EXPECT_EQ(outcome.globals["up"], "1");
    EXPECT_EQ(outcome.globals["ok1"], "1");
    EXPECT_EQ(outcome.globals["line"], "'abc'");
    EXPECT_EQ(outcome.globals["b0"], "2");
    EXPECT_EQ(outcome.globals["b1"], "1");
    EXPECT_EQ(outcome.globals["b4"], "120");  // x
    EXPECT_EQ(outcome.globals["b6"], "0");
    EXPECT_EQ(outcome.globals["remote"], "'127.0.0.1'");
    EXPECT_EQ(outcome.globals["outBytes"], "12");  // 5 + 4 + 3
    EXPECT_EQ(outcome.globals["bigIn"], "-1");
    EXPECT_EQ(outcome.globals["smallest"], "-1");
    EXPECT_EQ(outcome.globals["avgIn"], "0");
    EXPECT_EQ(outcome.globals["runtime"], "0");
    EXPECT_EQ(outcome.globals["freshBig"], "-1");
}

// A pseudo-terminal stands in for the serial port; raw mode keeps the terminal from changing any
// byte in either direction.
TEST(SerialClass, FramedItemsOverAPseudoTerminal) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    // The far end answers with a framed integer and a raw text before the script reads.
    const uint8_t reply[] = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 1, 2, 'o', 'k', 0};
    // The reply is written before the script starts, so ReceiveLong and ReceiveString find their
    // data waiting and need no other process.
    ASSERT_EQ(write(master, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    // A second OpenPort on an open port gives 0; SetRate gives 1 and GetRate reads 19200 back.
    // After ClosePort, IsOpen and Send both give 0. The port name read back must be the pty's own
    // name.
    const std::string script = std::string("s = New Serial(); opened = s.OpenPort(\"") + name + R"(");
again = s.OpenPort(2);
s.SetTimeOut(20);
rate = s.SetRate(19200);
r = s.GetRate();
sent = s.Send(1);
sent2 = s.Send(2.9);
v = s.ReceiveLong();
s.SetMode(s.TRANSFER_MODE_RAW);
text = s.ReceiveString();
mode = s.GetMode();
name = s.GetPortName();
s.ClosePort();
open = s.IsOpen();
closedSend = s.Send(1);
)";
    auto outcome = RunNet(script, {"opened", "again", "rate", "r", "sent", "sent2", "v", "text", "mode", "name", "open",
                                   "closedSend"});
    EXPECT_EQ(outcome.code, 0) << outcome.message << " line " << outcome.line;
    EXPECT_EQ(outcome.globals["opened"], "1");
    EXPECT_EQ(outcome.globals["again"], "0");
    EXPECT_EQ(outcome.globals["rate"], "1");
    EXPECT_EQ(outcome.globals["r"], "19200");
    EXPECT_EQ(outcome.globals["sent"], "1");
    EXPECT_EQ(outcome.globals["v"], "258");
    EXPECT_EQ(outcome.globals["text"], "'ok'");
    EXPECT_EQ(outcome.globals["mode"], "1");
    EXPECT_EQ(outcome.globals["name"], std::string("'") + name + "'");
    EXPECT_EQ(outcome.globals["open"], "0");
    EXPECT_EQ(outcome.globals["closedSend"], "0");
    // What the two sends wrote may come out of the terminal in pieces.
    const uint8_t expected[] = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2};
    uint8_t seen[64] = {};
    ssize_t n = 0;
    // Non-blocking, so a read with no data returns at once and the loop can pause 5 ms instead;
    // 200 rounds allow about a second.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < 200 && n < static_cast<ssize_t>(sizeof expected); ++i) {
        const ssize_t got = read(master, seen + n, sizeof seen - n);
        if (got > 0) n += got;
        else usleep(5000);
    }
    // The exact count shows that the two sends wrote nothing beyond their frames.
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof expected));
    EXPECT_EQ(std::vector<uint8_t>(seen, seen + n), std::vector<uint8_t>(expected, expected + sizeof expected));
    // Errors of the members.
    for (const auto& [text, code] : std::vector<std::pair<std::string, int>>{
             {"s = New Serial(); s.OpenPort(\"" + std::string(name) + "\"); s.SetRate(9601);", 14},
             {"s = New Serial(); s.SetMode(3);", 14},
             {"s = New Serial(); s.Send();", 21},
             {"s = New Serial(); s.OpenPort(New Tarn());", 14},
             {"s = New Serial(); x = s.SetRate(9600);", 0},
         }) {
        auto o = RunNet(text, {});
        EXPECT_EQ(o.code, code) << text;
    }
    // Both pty ends stay open until here so the port name stays valid for the error cases.
    close(slave);
    close(master);
}

// The example: two copies of the runtime keep a rally going through a server one of them hosts.
TEST(TarnClasses, TheRallyExampleBetweenTwoRuntimes) {
    // The same probe as RunNet: a TCP port whose next number can also be bound for UDP.
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        net::CSocket probe = net::ListenStream(0, 0, 1);
        uint32_t a = 0;
        net::LocalEnd(probe, a, port);
        net::CSocket udp = net::BindDatagram(0, static_cast<uint16_t>(port + 1));
        if (!udp.Valid()) port = 0;
    }
    const std::string run = std::string(KESTREL_EXE) + " run --headless " + KESTREL_SOURCE_DIR + "/examples/rally ";
    // The host starts in the background and gets a second's head start; the guest runs in front,
    // then the shell waits for the host and exits with the sum of both statuses, so either failure
    // makes it non-zero.
    const std::string both = "(" + run + "host - " + std::to_string(port) + " & sleep 1; " + run + "guest - " +
                             std::to_string(port) + "; g=$?; wait $!; h=$?; exit $((g + h)))";
    // The command is wrapped in single quotes for sh -c, so the paths in it must hold none.
    EXPECT_EQ(std::system(("sh -c '" + both + "'").c_str()), 0);
}

}  // namespace
}  // namespace kestrel
