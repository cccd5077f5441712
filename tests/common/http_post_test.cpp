// Form posts against a loopback HTTP server, and the two reply decoders.
#include "common/http_post.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "platform/settings_store.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Used both as a reply body, with and without a charset in its content type, and as input to
// AnsiBytesToString.
const QByteArray kGbkText("\xcd\xa3\xb3\xb5\xca\xd5\xb7\xd1 OK", 11);   // "停车收费 OK" in GBK

// Each test gets a fresh loopback server and a timeout of 5 seconds, and a recorder catches any
// message box HttpPost shows.
class HttpPostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Tests that need a short wait overwrite this value before they post.
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 5);
    }
    FakeHttpServer server;
    msg::Recorder messages;
};

// Mode 1 returns the reply body as text. The body is handed over as a ready "name=value&..."
// string that holds Chinese and a blank.
TEST_F(HttpPostTest, SendsAnEncodedFormAndReturnsTheReplyText)
{
    server.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(QStringLiteral("result=0|支付成功")); });
    const QString body = QStringLiteral("type=1&money=12.50&txm=2834 5&glc=G01&spxq=停车收费");
    const QVariant reply = HttpPost(server.url(QStringLiteral("/pay")), body, 1);
    EXPECT_EQ(reply.toString(), QStringLiteral("result=0|支付成功"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpRequest &r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/pay");
    EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");
    // The length counts the bytes on the wire, not the characters.
    EXPECT_EQ(r.header("Content-Length").toInt(), r.body.size());
    // The body on the wire is longer than the characters handed in, because the non-ASCII
    // characters and the blank go out percent-escaped.
    EXPECT_GT(r.body.size(), FormEncode({}).size() + body.size());
    const auto fields = r.formFields();
    EXPECT_EQ(fields.value(QStringLiteral("money")), QStringLiteral("12.50"));
    EXPECT_EQ(fields.value(QStringLiteral("txm")), QStringLiteral("2834 5"));
    EXPECT_EQ(fields.value(QStringLiteral("spxq")), QStringLiteral("停车收费"));
}

// Only the first "=" divides a name from its value, and the "&" inside "&amp;" does not end the
// field, so the XML arrives as it was given.
TEST_F(HttpPostTest, XmlWithAmpersandsAndReservedCharactersArrivesIntact)
{
    const QString xml = QStringLiteral("<req><name>A&amp;B 有限公司</name><memo>1+1=2 %20</memo></req>");
    HttpPost(server.url(), QStringLiteral("nextContent=") + xml, 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().formFields().value(QStringLiteral("nextContent")), xml);

    // Passed as fields instead of a string, a "&" and "=" in a value are escaped and arrive inside
    // that one value.
    HttpPost(server.url(), FormFields{{QStringLiteral("a"), QStringLiteral("x&b=y")}}, 1);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().formFields().value(QStringLiteral("a")), QStringLiteral("x&b=y"));
}

// Mode 2 gives the body as bytes. Mode 3 reads it as GBK, and so does mode 1 when the reply names
// the GBK charset. Mode 5 returns empty text.
TEST_F(HttpPostTest, ModesGiveTextBytesGbkOrNothing)
{
    const QByteArray binary("\x00\x01\xfe\xff", 4);
    server.setHandler([&](const FakeHttpRequest &r) {
        if (r.path == "/bin")
            return FakeHttpResponse::bytes(binary, "application/octet-stream");
        if (r.path == "/gbk-named")
            return FakeHttpResponse::bytes(kGbkText, "text/plain; charset=GBK");
        return FakeHttpResponse::bytes(kGbkText, "text/plain");
    });
    const QVariant bytes = HttpPost(server.url(QStringLiteral("/bin")), QString(), 2);
    EXPECT_EQ(bytes.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(bytes.toByteArray(), binary);
    EXPECT_EQ(HttpPost(server.url(QStringLiteral("/gbk")), QString(), 3).toString(), QStringLiteral("停车收费 OK"));
    EXPECT_EQ(HttpPost(server.url(QStringLiteral("/gbk-named")), QString(), 1).toString(), QStringLiteral("停车收费 OK"));
    // With no charset named, mode 1 would not read GBK; mode 5 is used here, and it yields nothing
    // whatever the body.
    EXPECT_EQ(HttpPost(server.url(QStringLiteral("/gbk")), QString(), 5).toString(), QString());
    EXPECT_EQ(server.requests().size(), 4);   // mode 5 still posts and waits
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
}

// A 404 or 500 in modes 1 to 3 gives an empty reply and one message each, naming the status, so
// three messages per status.
TEST_F(HttpPostTest, AnErrorStatusIsAFailureWithAnEmptyReply)
{
    for (int status : {404, 500}) {
        server.setHandler([status](const FakeHttpRequest &) {
            return FakeHttpResponse::text(QStringLiteral("<html>error page</html>"), status);
        });
        // Cleared for each status so that the count of three belongs to that status alone.
        messages.clear();
        for (int mode : {1, 2, 3}) {
            const QVariant reply = HttpPost(server.url(), QStringLiteral("a=1"), mode);
            EXPECT_TRUE(reply.toString().isEmpty() && reply.toByteArray().isEmpty()) << status << " mode " << mode;
        }
        ASSERT_EQ(messages.shown().size(), 3);
        EXPECT_TRUE(messages.last().contains(QString::number(status))) << messages.last().toStdString();
        EXPECT_EQ(messages.shown().first().title, msg::programTitle());
        EXPECT_EQ(messages.shown().first().icon, msg::Icon::None);
    }
}

// The wait ends near the configured 0.5 seconds. The calling button is disabled during the wait
// and enabled again afterwards, and the message names the time allowed.
TEST_F(HttpPostTest, AServerThatNeverAnswersEndsAfterTheSetTimeWithTheCallerUsableAgain)
{
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 0.5);
    server.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    QPushButton caller;
    caller.show();
    bool disabledMeanwhile = false;
    // The timer can fire at 200 ms only if HttpPost keeps the event loop running while it waits;
    // it records whether the button was disabled at that moment.
    QTimer::singleShot(200, [&] { disabledMeanwhile = !caller.isEnabled(); });
    QElapsedTimer t;
    t.start();
    const QVariant reply = HttpPost(server.url(), QStringLiteral("a=1"), 1, &caller);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_TRUE(reply.toString().isEmpty());
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(caller.isEnabled());
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("0.5"))) << messages.last().toStdString();
}

TEST_F(HttpPostTest, ARefusedPortAndABadAddressAreFailures)
{
    // Listening on port 0 gets a free port, and closing it again leaves a port that refuses
    // connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    EXPECT_TRUE(HttpPost(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), QStringLiteral("a=1"), 1).toString().isEmpty());
    ASSERT_EQ(messages.shown().size(), 1);
    // The reason is given in Chinese instead of the toolkit's own message.
    EXPECT_EQ(messages.last(), "连接服务器失败：连接被拒绝");   // in Chinese, not the toolkit's English
    // An address that cannot be parsed fails too, with one more message.
    EXPECT_TRUE(HttpPost(QStringLiteral("not an address"), QStringLiteral("a=1"), 1).toString().isEmpty());
    EXPECT_EQ(messages.shown().size(), 2);
}

// PostForm tells a request that never went out (or was refused by the
// server) from one whose outcome is not known, says why in Chinese, and
// shows nothing itself.
TEST_F(HttpPostTest, PostFormTellsNotSentRefusedAndUnknownApart)
{
    // PostForm sorts the six cases: not sent for a refused port or bad address, refused for a 404,
    // unknown for a 500 or silence, and answered with its body otherwise.
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 0.5);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    const struct {
        const char *name;
        QString url;
        FakeHttpResponse reply;
        PostOutcome outcome;
        const char *reason;
    } cases[] = {
        {"answered", server.url(), FakeHttpResponse::text(QStringLiteral("OK")), PostOutcome::Answered, ""},
        {"refused port", closed, {}, PostOutcome::NotSent, "连接被拒绝"},
        {"bad address", QStringLiteral("not an address"), {}, PostOutcome::NotSent, "服务地址无效：not an address"},
        {"not found", server.url(), FakeHttpResponse::text(QStringLiteral("x"), 404), PostOutcome::Refused, "返回错误（HTTP 404）"},
        {"server error", server.url(), FakeHttpResponse::text(QStringLiteral("x"), 500), PostOutcome::Unknown, "返回错误（HTTP 500）"},
        {"no answer", server.url(), FakeHttpResponse::silence(), PostOutcome::Unknown, "没有在0.5秒内应答"},
    };
    for (const auto &c : cases) {
        // The handler captures the case by reference; each call returns before the next iteration
        // replaces it.
        server.setHandler([&](const FakeHttpRequest &) { return c.reply; });
        const PostResult r = PostForm(c.url, {{QStringLiteral("a"), QStringLiteral("1")}}, 1);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.reason, QString::fromUtf8(c.reason)) << c.name;
        // Only an answered post carries a body; every other outcome gives empty text.
        EXPECT_EQ(r.body.toString(), c.outcome == PostOutcome::Answered ? QStringLiteral("OK") : QString()) << c.name;
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
}

// Base64Decode rules, case by case: a single leftover character such as "Q" gives no byte, and a
// leading "=" leaves nothing to decode.
TEST(Base64Decode, FollowsTheRules)
{
    struct Case { const char *text; QByteArray expected; };
    const Case cases[] = {
        {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QQ", "A"}, {"Q", ""},
        {"=QUJD", ""}, {"", ""}, {"QUJDREVG", "ABCDEF"},
        // Line breaks and blanks inside the data are skipped.
        {"QUJD\r\nREVG", "ABCDEF"}, {"QU JD\nRE\tVG\n", "ABCDEF"},
        // Everything from the first "=" on is ignored.
        {"QQ==QUJD", "A"},
        // A character outside the alphabet counts as 63 ("/").
        {"QU!D", QByteArray::fromBase64("QU/D")},
        {"5YGc6L2m", "停车"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Base64Decode(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Bytes below 128 stand for themselves. A byte of 128 or more either starts a two-byte pair or
// becomes one U+FFFD, after which the next byte is read afresh.
TEST(AnsiBytesToString, ReadsGbkPairs)
{
    struct Case { QByteArray bytes; QString expected; };
    const Case cases[] = {
        {QByteArray("\x41\xb0\xa1\x42"), QStringLiteral("A啊B")},
        {kGbkText, QStringLiteral("停车收费 OK")},
        {QByteArray(), QString()},
        {QByteArray("abc\r\n"), QStringLiteral("abc\r\n")},
        // A lead byte without its second byte.
        {QByteArray("A\xb0"), QStringLiteral("A\uFFFD")},
        // A byte of 128 or more followed by a byte that cannot end a pair:
        // only it is unreadable, the byte after it is read on its own.
        {QByteArray("\x81\x30" "B"), QStringLiteral("\uFFFD0B")},
        {QByteArray("OK\xb0 AY"), QStringLiteral("OK\uFFFD AY")},
        {QByteArray("\xc4<b>"), QStringLiteral("\uFFFD<b>")},
        {QByteArray("\xb0\x7f" "x"), QStringLiteral("\uFFFD\x7fx")},
        {QByteArray("\xfe\x0d\x0a"), QStringLiteral("\uFFFD\r\n")},
        // Bytes that begin no pair: the pair after them is still read.
        {QByteArray("\x80\xb0\xa1"), QStringLiteral("\uFFFD啊")},
        {QByteArray("\xff\xb0\xa1" "C"), QStringLiteral("\uFFFD啊C")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnsiBytesToString(c.bytes), c.expected) << c.bytes.toHex().toStdString();
}

} // namespace
